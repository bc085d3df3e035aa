// The host's font download: a string's TrueType font goes to the printer once per job as a
// scalable soft font (any other font as a bitmap soft font of its size at the device's
// resolution), each of its glyphs as a character the first time a string uses it, and
// the string then prints as character codes, placed once and carried by the font's advances
// while they agree with the string's positions (re-placed where they drift by a pixel). Text
// turned by a quarter turn prints in the printer's print direction of that turn, set back to
// upright after it.
//
// A glyph goes under its character's Windows Latin 1 code, so that the stream reads as the
// text; glyphs whose character has none (or is not known) go in soft fonts of glyph codes
// (kSymbolSetGlyphs). Fonts get IDs from kFirstFontId on; a font whose glyphs fill its
// character codes goes on in another soft font under the next ID. The printer's font memory is a
// budget: a download that would pass it first deletes the least recently used fonts (sent again
// when a later string needs them). Every font downloaded is deleted at the job's end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ddi/objects.h"
#include "fonts/TrueTypeFont.h"
#include "gdi/textobjects.h"

namespace vq::host::fonts {

inline constexpr std::uint32_t kFirstFontId = 1000;
inline constexpr size_t kDefaultFontMemory = 8u << 20;

// Where and how a string prints.
struct PrintPlacement {
  LONG dpi = 600;
  POINTL cursorOrigin{0, 0};  // the printer's cursor origin against the printable origin
};

// A string's glyphs with their positions; false when they cannot be read.
bool StringGlyphs(STROBJ* text, std::vector<GLYPHPOS>* glyphs);
// The characters a string's glyphs stand for, one per glyph: the text's code points, or the
// characters a glyph-index string was made with; zeros where the string does not say.
std::u32string StringCharacters(STROBJ* text, size_t glyphs);
// The code Windows Latin 1 (symbol set 19U) gives a character, 0 where it has none among its
// printable codes.
std::uint32_t WindowsLatin1Code(char32_t character);
// The point size of an em of `emPixels` at `dpi`, in the quarter points printers set heights in.
double QuarterPoints(LONG emPixels, LONG dpi);

class FontDownloads {
 public:
  explicit FontDownloads(size_t budget = kDefaultFontMemory) : budget_(budget) {}

  // Appends to `out` the PCL that downloads what the string needs and prints it, and answers
  // true; or answers false with the reason, appending nothing, when the string cannot print
  // as a downloaded font (the font cannot be read, the text is turned other than by quarter turns,
  // a glyph is too large, the font alone is over the budget, ...). With `inked`, the
  // rectangles the characters' pixels may cover are added to it, in the string's device pixels,
  // one for each run of glyphs on a line.
  bool Print(STROBJ* text, FONTOBJ* font, const PrintPlacement& placement, std::string* out,
             std::string* why, std::vector<RECTL>* inked = nullptr);
  // The commands that delete every font downloaded; the downloads are forgotten.
  std::string DeleteAll();

  // The bytes of the fonts the printer holds now.
  size_t held() const { return held_; }

 private:
  struct SoftFont {
    std::uint32_t id = 0;
    bool present = false;  // downloaded and not deleted since
    bool text = true;      // its codes are its characters' in Windows Latin 1, else glyphs
    size_t bytes = 0;      // what it takes of the printer's memory
    std::uint64_t lastUse = 0;
    std::map<std::uint32_t, std::uint32_t> codes;  // glyph -> character code
    std::vector<bool> components;                  // glyphs sent for composite glyphs
    std::vector<bool> used;                        // character codes taken
  };
  struct Face {
    std::string name;  // the soft font's name
    bool bitmap = false;
    TrueTypeFont font;                               // an outline font's tables
    LONG emPixels = 0;                               // a bitmap font's size
    std::map<std::uint32_t, std::int32_t> advances;  // a bitmap font's, in quarter dots
    std::map<std::uint32_t, RECTL> boxes;  // a bitmap font's characters, upright, y downward
    std::vector<SoftFont> banks;
  };

  // The outline font of a TrueType font object, or else the bitmap font of its face and size.
  Face* FaceFor(FONTOBJ* font, const FontObjectFacts& facts);
  // Room for `bytes` more in the printer: deletes the least recently used fonts other than
  // those this string uses; false when the budget cannot give it.
  bool MakeRoom(size_t bytes, std::string* out);
  // The bank and code of a glyph, downloading what it needs into `out`.
  // `character` is the one the glyph stands for (0 when unknown); `quarters` the quarter turns
  // the font object's glyphs are turned by.
  bool Place(Face& face, FONTOBJ* font, std::uint32_t glyph, char32_t character, int quarters,
             size_t* bank, std::uint32_t* code, std::string* out, std::string* why);
  // The page rectangles of the glyphs' characters, a run of them on one line at a time.
  void AddInked(const Face& face, const std::vector<GLYPHPOS>& glyphs, int quarters, double scale,
                std::vector<RECTL>* inked) const;
  // Chooses the font that characters download to, unless it is chosen already.
  void SelectTarget(std::uint32_t id, std::string* out);

  size_t budget_;
  LONG dpi_ = 600;
  size_t held_ = 0;
  std::uint64_t clock_ = 0;
  std::uint32_t nextId_ = kFirstFontId;
  std::uint32_t target_ = 0;  // the font ID characters download to, 0 when not known
  std::map<std::string, std::unique_ptr<Face>> faces_;
  std::set<std::string> unscalable_;  // TrueType files a scalable soft font cannot carry
};

}  // namespace vq::host::fonts
