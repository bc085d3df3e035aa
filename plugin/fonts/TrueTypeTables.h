// Reading a TrueType font file held in memory: its tables, glyph count, glyph outlines, the
// character map for the 256 codes of a soft font, and the tables that travel as the soft
// font's global data.
//
// The image comes from the machine's font services and may be damaged or hostile. Nothing here
// reads outside it: every table, record, offset and length is checked against the image, and
// a read that would leave it answers "not there" (or false), never bytes from beyond.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/LocalBlock.h"

namespace vq {

// A whole TrueType font file in memory, as the font services hand it over. The plug-in only
// reads it; whoever fetched it owns and frees it.
struct FontImage {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// The multi-byte numbers of a font file are big-endian.
inline std::uint16_t ReadBigEndian16(const std::uint8_t* p) noexcept {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t ReadBigEndian32(const std::uint8_t* p) noexcept {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// What one download of a TrueType soft font knows about its font. The watermark drawing
// makes it zero-filled and sets glyphCount, weight, faceName and fontIdBase; BuildGlyphMap
// fills glyphs and cmapFormat.
struct SoftFontState {
  std::uint32_t glyphCount;   // the font's glyphs, at most 255
  std::int16_t weight;        // of the font selected for the text (400 or 700)
  char faceName[256];         // ANSI code page
  std::uint32_t fontIdBase;   // the PCL font ID of the soft font
  std::uint32_t glyphs[256];  // glyph index of each character code; 255 keeps 0
  std::uint16_t cmapFormat;   // 4 with a usable character map, else 0xFFFF
};

inline constexpr std::uint16_t kCmapFormatNone = 0xFFFF;
inline constexpr std::uint16_t kCmapFormatSegments = 4;

// One table of the font, its numbers in host order; offset + length lies inside the image.
struct TableEntry {
  std::uint32_t checksum = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The table whose tag is `tag` spelled in lower case or in upper case ("glyf" or "GLYF");
// the last such record when several carry it. None when the image has no such table, its
// table directory does not fit the image, or that record's table reaches past the end.
std::optional<TableEntry> FindTable(FontImage image, const char* tag) noexcept;

// numGlyphs of the first "maxp" record; 0 without one (or a "maxp" too short to hold it).
std::uint32_t CountGlyphs(FontImage image) noexcept;

// The outline data of one glyph inside the "glyf" table.
struct GlyphData {
  const std::uint8_t* bytes = nullptr;
  std::uint32_t length = 0;
};

// Glyph `glyphIndex`'s data, through the "loca" offsets (short or long by the "head" table's
// indexToLocFormat). None when a table is missing, the index is not below numGlyphs, the
// glyph's end lies below its start, or its offsets lie outside the tables. An empty glyph
// (start and end equal, 0 included) exists with length 0.
std::optional<GlyphData> FindGlyphData(FontImage image, std::uint32_t glyphIndex) noexcept;

// Whether the font carries TrueType outlines ("glyf" with its "loca" offsets, "maxp" and
// "head"): an OpenType font with CFF outlines has none and cannot go down as a TrueType font.
bool HasTrueTypeOutlines(FontImage image) noexcept;

// The glyph indices of a composite glyph's components, in order, into `components`: their
// count, 0 for a simple glyph, -1 when the component records run past the glyph's data or
// there are more than `capacity` of them.
int CompositeComponents(const GlyphData& glyph, std::uint32_t* components, int capacity) noexcept;

// FindGlyphData for many glyphs of one image: the tables are looked up once, when it is made.
class GlyphLocator {
 public:
  explicit GlyphLocator(FontImage image) noexcept;
  std::optional<GlyphData> Find(std::uint32_t glyphIndex) const noexcept;

 private:
  FontImage image_;
  TableEntry glyf_{}, loca_{};
  std::uint32_t numGlyphs_ = 0;
  bool longOffsets_ = false;
  bool usable_ = false;
};

// Fills state->glyphs (and cmapFormat) from the font's first Windows-platform character map
// of format 4, every code 0 to 254 whatever the font's glyph count: through code page 1252 for
// a Unicode map (encoding 1), byte by byte in the symbol area 0xF000 otherwise. A code that
// no segment covers gets glyph 0, the font's missing-character glyph. Without a usable map
// the identity map stays. False when the character map does not hold together (a record, subtable,
// segment or glyphIdArray position outside it): the map is then the identity and the font is to be
// refused.
bool BuildGlyphMap(FontImage image, SoftFontState* state) noexcept;

// One table record of the font and where it goes in the soft font's global data.
struct PlannedTable {
  char tag[5];                  // NUL-terminated
  std::uint32_t checksum;       // from the font
  std::uint32_t fontOffset;     // in the font
  std::uint32_t fontLength;     // in the font
  std::uint32_t plannedOffset;  // in the global data (selected tables only)
  std::uint32_t paddedLength;   // bytes sent for it
  bool selected;                // one of the tables the printer needs
};

// Every table record, sorted by offset in the font, in a block of the local heap.
struct GlobalTablePlan {
  LocalBlock block;
  std::size_t count = 0;
  PlannedTable* tables() const { return block.As<PlannedTable>(); }
};

// Fills `plan` and answers the number of selected tables; -1 when the list could not be made
// or the font does not hold together.
int PlanGlobalTables(FontImage image, GlobalTablePlan* plan) noexcept;

// Whether the image holds together as a font that can be downloaded: its directory and every
// table lie inside it, the fixed tables it has are long enough for the fields read from them,
// every "loca" offset lies inside "glyf", and the character map is sound (checked as
// BuildGlyphMap would read it for `state`).
bool CheckFontImage(FontImage image, const SoftFontState& state) noexcept;

// The header fields of the soft font. A missing table reads as if it sat at the start of the
// image, as the download has always done for fonts without an "OS/2" table; a field that lies
// outside its table (or the image) is not there.
struct FontHeaderFields {
  std::uint16_t xAvgCharWidth;     // "OS/2" 2
  std::uint16_t usWidthClass;      // "OS/2" 6
  std::uint8_t panose[10];         // "OS/2" 32
  std::uint8_t fsSelection;        // "OS/2" 62, low byte
  std::uint16_t unitsPerEm;        // "head" 18
  std::uint16_t indexToLocFormat;  // "head" 50
  std::uint16_t cellWidth;  // "hhea": advanceWidthMax - minLeftSideBearing - minRightSideBearing
};

std::optional<FontHeaderFields> ReadFontHeaderFields(FontImage image) noexcept;

}  // namespace vq
