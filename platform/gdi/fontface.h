// One font as the services use it: a face name resolved to a font file, the file read into
// memory and checked, and a FreeType face on it at the requested size, turn and simulations.
// Private to platform/gdi.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi/fonts.h"

namespace vq::gdi {

// A glyph rendered at 1 bit per pixel, rows top first, the most significant bit leftmost.
struct GlyphImage {
  UINT width = 0;  // a glyph that paints nothing is 1 x 1 and blank
  UINT height = 0;
  LONG left = 0;  // the black box's top-left corner from the pen position, y upward
  LONG top = 0;
  LONG advance = 0;   // along the baseline, in pixels
  LONG cellIncX = 0;  // the advance turned with the escapement, y upward
  LONG cellIncY = 0;
  size_t pitch = 0;  // bytes per row
  std::vector<std::uint8_t> bits;
};

// A 2 x 2 matrix in the font's pixel space (y upward).
struct Transform {
  double xx = 1, xy = 0, yx = 0, yy = 1;
};

// The face's design values in font units, as its tables give them (0 where a table is absent).
struct DesignMetrics {
  SHORT unitsPerEm = 0, lowestPPEm = 0;
  SHORT winAscender = 0, winDescender = 0;
  SHORT macAscender = 0, macDescender = 0, macLineGap = 0;
  SHORT typoAscender = 0, typoDescender = 0, typoLineGap = 0;
  SHORT aveCharWidth = 0, maxCharInc = 0, capHeight = 0, xHeight = 0;
  SHORT subscriptXSize = 0, subscriptYSize = 0, subscriptXOffset = 0, subscriptYOffset = 0;
  SHORT superscriptXSize = 0, superscriptYSize = 0, superscriptXOffset = 0, superscriptYOffset = 0;
  SHORT underscoreSize = 0, underscorePosition = 0, strikeoutSize = 0, strikeoutPosition = 0;
  USHORT fsSelection = 0, fsType = 0, weight = 0;
  LONG italicAngle = 0;  // tenths of a degree
  BYTE panose[10] = {};
  BYTE vendor[4] = {};
  RECTL box{};  // xMin, yMin, xMax, yMax of the head table, y upward
};

class FontFace {
 public:
  // Resolves and opens the font; null with the last error set when it cannot be had.
  static std::unique_ptr<FontFace> Open(const LOGFONTW& request);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const LOGFONTW& request() const { return request_; }
  const std::u16string& faceName() const { return faceName_; }
  const std::u16string& styleName() const { return styleName_; }
  const TEXTMETRICW& metrics() const { return metrics_; }
  const DesignMetrics& design() const { return design_; }
  LONG emPixels() const { return emPixels_; }
  bool simulatedBold() const { return bold_; }
  bool simulatedItalic() const { return italic_; }
  // The escapement in tenths of a degree, brought into [0, 3600).
  LONG escapement() const { return escapement_; }

  // The whole file (table 0) or one table of it; false when there is no such table or the font
  // is not a TrueType file.
  bool Table(DWORD tag, std::span<const std::uint8_t>* data) const;
  // A table by its tag as written in the file ("OS/2"), for the services' own reads.
  std::span<const std::uint8_t> TableByName(const char (&tag)[5]) const;
  UINT GlyphIndex(char32_t character) const;
  // The advance of a glyph along the baseline; false when the glyph cannot be loaded.
  bool Advance(UINT glyph, LONG* advance) const;
  // Renders a glyph turned with the escapement and then transformed by `extra`.
  bool Render(UINT glyph, const Transform& extra, GlyphImage* image) const;

 private:
  FontFace() = default;
  bool Load(std::vector<std::uint8_t> file, long index);
  bool SetSize();
  void FillMetrics();
  void FillDesign();
  bool LoadOutline(UINT glyph) const;

  LOGFONTW request_{};
  std::vector<std::uint8_t> file_;
  size_t directoryOffset_ = 0;  // the offset table of this face (not 0 in a collection)
  bool sfnt_ = false;
  struct Library;
  std::unique_ptr<Library> ft_;
  std::u16string faceName_;
  std::u16string styleName_;
  TEXTMETRICW metrics_{};
  DesignMetrics design_{};
  LONG emPixels_ = 0;
  LONG escapement_ = 0;
  bool bold_ = false;
  bool italic_ = false;
  // A document's private font is drawn as its outlines lie, unhinted, as the document's own
  // viewers draw it; the machine's fonts are hinted for the device.
  bool hinted_ = true;
  // The advances measured so far (a kept face answers them again for every string).
  mutable std::unordered_map<UINT, LONG> advances_;
  friend void Keep(std::unique_ptr<FontFace> face);
};

// A face of a private font opened before for the same request and given back since, or else
// a new one (FontFace::Open); and a face given back for the next request. Only faces of
// private fonts are kept (the machine's font table may name another file next time), a few of
// them, until their font is removed.
std::unique_ptr<FontFace> OpenKept(const LOGFONTW& request);
void Keep(std::unique_ptr<FontFace> face);

// The live-object count of gdi/fonts.h: DCs, fonts and text objects note their making and
// freeing here.
void NoteObjectMade();
void NoteObjectFreed();

// The same sequence of code points as the platform's text functions count characters:
// surrogate pairs join, a lone surrogate stands for itself.
std::u32string CodePoints(const WCHAR* text, size_t units);

}  // namespace vq::gdi
