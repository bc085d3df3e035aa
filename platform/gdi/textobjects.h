// The text objects a driver's text hooks read: the string (STROBJ) with its glyph positions, the
// font (FONTOBJ) with its glyph bitmaps and its metrics (IFIMETRICS), and the builder that makes
// a pair of them for a text, a font and a placement. Glyph handles are the font's glyph indices.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ddi/objects.h"
#include "gdi/fonts.h"

// One glyph's bitmap: 1 bit per pixel, rows top first, each row (cx + 7) / 8 bytes. ptlOrigin
// is the top-left pixel's offset from the glyph's position on the baseline, y downward.
struct GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  BYTE aj[1];  // cy rows follow
};

union GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
};

struct GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;  // always null here: the bits come from FONTOBJ_cGetGlyphs
  POINTL ptl;      // the glyph's position on the baseline, in device pixels
};

// What FONTOBJ_cGetGlyphs hands out for a glyph. Sizes are 28.4 pixels along the baseline;
// fxInkTop is the ink's height above the baseline and fxInkBottom its (negative when below)
// bottom, rclInk the ink box about the glyph position (y downward), ptqD the advance vector in
// device pixels (32.32, y downward).
struct GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;
  FIX fxA;
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;
};

using FWORD = SHORT;
using PTRDIFF = LONG_PTR;

struct PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
};

// The font's metrics in font units. The four names are NUL-terminated UTF-16 strings that follow
// the structure inside the same block; each dpwsz field is its offset in bytes from the start of
// the structure (cjThis is the size of the whole block).
struct IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
};
static_assert(sizeof(GLYPHPOS) == 24 && sizeof(PANOSE) == 10);
static_assert(offsetof(IFIMETRICS, dpwszFamilyName) == 8 &&
              offsetof(IFIMETRICS, dpwszFaceName) == 24);

// STROBJ flAccel.
inline constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x00000001;  // positions follow the advances
inline constexpr FLONG SO_HORIZONTAL = 0x00000002;
inline constexpr FLONG SO_VERTICAL = 0x00000004;
inline constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000100;  // pwszOrg holds glyph indices
// FONTOBJ flFontType.
inline constexpr FLONG FO_TYPE_TRUETYPE = 0x00000004;
inline constexpr FLONG FO_SIM_BOLD = 0x00002000;
inline constexpr FLONG FO_SIM_ITALIC = 0x00004000;
// IFIMETRICS flInfo and fsSelection.
inline constexpr FLONG FM_INFO_TECH_TRUETYPE = 0x00000004;
inline constexpr FLONG FM_INFO_TECH_OUTLINE_NOT_TRUETYPE = 0x00000008;
inline constexpr FLONG FM_INFO_ARB_XFORMS = 0x00000010;
inline constexpr FLONG FM_INFO_1BPP = 0x00000020;
inline constexpr USHORT FM_SEL_ITALIC = 0x0001;
inline constexpr USHORT FM_SEL_BOLD = 0x0020;
inline constexpr USHORT FM_SEL_REGULAR = 0x0040;
// FONTOBJ_cGetGlyphs modes.
inline constexpr ULONG FO_GLYPHBITS = 1;
inline constexpr ULONG FO_PATHOBJ = 2;

// Restarts the enumeration of a string's glyph positions.
VQ_EXPORT void STROBJ_vEnumStart(STROBJ* pstro);
// The next batch of glyph positions in *pc and *ppgpos; answers TRUE while more batches follow
// and FALSE with the last one (which may hold glyphs) or for an unknown string object (with
// *pc 0).
VQ_EXPORT BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos);
// FO_GLYPHBITS for one glyph (cGlyph 1): *ppvGlyph receives the glyph's GLYPHDATA, whose
// gdf.pgb is its bitmap, turned with the font's escapement. Answers 1, or 0 for another mode or
// count, an unknown font object or a glyph that cannot be drawn. What it hands out stays valid
// as long as the font object.
VQ_EXPORT ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg,
                                   PVOID* ppvGlyph);
// The font's metrics; null for an unknown font object.
VQ_EXPORT IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);

namespace vq {

// What a driver that sends a font to its printer needs to know of a font object: its size,
// its turn and the styles the services simulate, and its file's tables.
struct FontObjectFacts {
  LONG emPixels = 0;    // the em height in device pixels
  LONG escapement = 0;  // tenths of a degree, counter-clockwise, in [0, 3600)
  bool simulatedBold = false;
  bool simulatedItalic = false;
  std::u16string faceName;
  std::u16string styleName;
};
// False for an unknown font object.
VQ_EXPORT bool QueryFontObject(FONTOBJ* font, FontObjectFacts* facts);
// One table of the font object's file by its tag as written in the file ("glyf"), as
// GetFontData reads it: false for a font that is not a TrueType file or has no such table. The
// bytes stay valid as long as the font object.
VQ_EXPORT bool FontObjectTable(FONTOBJ* font, const char (&tag)[5], const BYTE** data,
                               size_t* size);

// The characters the glyphs of a glyph-index string stand for, one per glyph (0 where the
// string's maker named none), as its maker gave them; false for an unknown string object or
// one made without them.
VQ_EXPORT bool StringObjectCharacters(STROBJ* text, std::u32string* characters);

// A font as a job describes it.
struct FontDescription {
  std::string face;  // UTF-8
  LONG height = 16;  // the character (em) height in pixels
  LONG weight = FW_NORMAL;
  bool italic = false;
  LONG escapement = 0;  // tenths of a degree, counter-clockwise
};

// The LOGFONTW for a description (lfHeight is minus the height); a face longer than the 31
// units a LOGFONTW holds is cut there.
VQ_EXPORT LOGFONTW LogFontFor(const FontDescription& font);

// Where the glyphs go: from `origin` (the start of the baseline), each glyph advancing by its
// width along the escapement, or at `positions` (one per character) when these are given.
struct TextPlacement {
  POINTL origin{};
  std::vector<POINTL> positions;
  bool positionsInObject = true;  // STROBJ::pgp set; otherwise only STROBJ_bEnum gives them
  ULONG batchSize = 0;            // glyphs per STROBJ_bEnum batch; 0: all in one
  SIZEL resolution{600, 600};     // the device's pixels per inch (FONTOBJ::sizLogResPpi)
  bool glyphIndices = false;      // each unit of the text is a glyph index of the font
  // With glyph indices: the character each glyph stands for (0 where none or unknown), one
  // per glyph, or none at all.
  std::u32string characters;
};

// A STROBJ and its FONTOBJ, freed together. rclBkGround is the union of the glyphs' cells.
class VQ_EXPORT TextObjects {
 public:
  // Null with the last error set when the font cannot be had, the positions do not match the
  // characters (ERROR_INVALID_PARAMETER) or a glyph cannot be measured.
  static std::unique_ptr<TextObjects> Make(std::u16string_view text, const FontDescription& font,
                                           const TextPlacement& placement);
  static std::unique_ptr<TextObjects> Make(std::string_view utf8, const FontDescription& font,
                                           const TextPlacement& placement);
  ~TextObjects();
  TextObjects(const TextObjects&) = delete;
  TextObjects& operator=(const TextObjects&) = delete;

  STROBJ* strobj();
  FONTOBJ* fontobj();

  struct Parts;

 private:
  explicit TextObjects(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace vq
