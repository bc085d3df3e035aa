#include "fonts/TrueTypeTables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace vq {
namespace {

constexpr std::size_t kOffsetTableBytes = 12;
constexpr std::size_t kTableRecordBytes = 16;

// The table directory: numTables records after the offset table, or 0 when it does not fit.
std::size_t DirectoryCount(FontImage image) {
  if (image.data == nullptr || image.size < kOffsetTableBytes) return 0;
  const std::size_t count = ReadBigEndian16(image.data + 4);
  if (kOffsetTableBytes + kTableRecordBytes * count > image.size) return 0;
  return count;
}

const std::uint8_t* RecordAt(FontImage image, std::size_t i) {
  return image.data + kOffsetTableBytes + kTableRecordBytes * i;
}

TableEntry EntryOf(const std::uint8_t* record) {
  return {ReadBigEndian32(record + 4), ReadBigEndian32(record + 8), ReadBigEndian32(record + 12)};
}

bool InsideImage(FontImage image, const TableEntry& entry) {
  return std::uint64_t{entry.offset} + entry.length <= image.size;
}

std::array<char, 4> CaseOf(const char* tag, bool upper) {
  std::array<char, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    char c = tag[i];
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out[i] = c;
  }
  return out;
}

bool TagMatches(const std::uint8_t* record, const char* tag) {
  const std::array<char, 4> lower = CaseOf(tag, false);
  const std::array<char, 4> upper = CaseOf(tag, true);
  return std::memcmp(record, lower.data(), 4) == 0 || std::memcmp(record, upper.data(), 4) == 0;
}

// The record of `tag`, first or last of those that carry it, whatever its extent.
std::optional<TableEntry> FindRecord(FontImage image, const char* tag, bool first) {
  if (tag == nullptr || std::strlen(tag) < 4) return std::nullopt;
  const std::size_t count = DirectoryCount(image);
  std::optional<TableEntry> found;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = RecordAt(image, i);
    if (!TagMatches(record, tag)) continue;
    found = EntryOf(record);
    if (first) break;
  }
  return found;
}

// A 16-bit word at `offset` of a table; none when it lies outside the table.
std::optional<std::uint16_t> TableWord(FontImage image, const TableEntry& table,
                                       std::uint64_t offset) {
  if (offset + 2 > table.length) return std::nullopt;
  return ReadBigEndian16(image.data + table.offset + offset);
}

// Windows code page 1252 for the codes 0 to 254; the five codes it leaves undefined stand for
// themselves.
constexpr std::array<std::uint16_t, 255> MakeCodePage1252() {
  constexpr std::uint16_t high[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::array<std::uint16_t, 255> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = (i >= 0x80 && i < 0xA0) ? high[i - 0x80] : static_cast<std::uint16_t>(i);
  }
  return table;
}
constexpr std::array<std::uint16_t, 255> kCodePage1252 = MakeCodePage1252();
static_assert(kCodePage1252[0x80] == 0x20AC && kCodePage1252[0x9F] == 0x0178 &&
              kCodePage1252[0xE9] == 0x00E9);

// The codes a soft font's glyph map fills; code 255 is left alone.
constexpr std::uint32_t kMappedCodes = 255;
// What a code that no segment covers prints as: the font's missing-character glyph.
constexpr std::uint32_t kUncoveredGlyph = 0;

// A format 4 character map inside the "cmap" table, its arrays checked to lie inside it.
class SegmentMap {
 public:
  // Offsets relative to the "cmap" table; false when the arrays do not fit.
  bool Open(FontImage image, const TableEntry& cmap, std::uint32_t subtable) {
    image_ = image;
    cmap_ = cmap;
    const std::optional<std::uint16_t> segCountX2 = TableWord(image, cmap, subtable + 6ull);
    if (!segCountX2) return false;
    segCount_ = *segCountX2 / 2u;
    endCodes_ = subtable + 14ull;
    startCodes_ = endCodes_ + 2ull * segCount_ + 2;
    idDeltas_ = startCodes_ + 2ull * segCount_;
    idRangeOffsets_ = idDeltas_ + 2ull * segCount_;
    return idRangeOffsets_ + 2ull * segCount_ <= cmap.length;
  }

  enum class Result { kGlyph, kUncovered, kDamaged };

  // The glyph of `code`, the segments chosen by the full code.
  Result UnicodeGlyph(std::uint16_t code, std::uint32_t* glyph) const {
    for (std::uint32_t s = 0; s < segCount_; ++s) {
      const std::uint16_t start = Word(startCodes_, s);
      if (start <= code && code <= Word(endCodes_, s)) {
        return GlyphIn(s, static_cast<std::uint32_t>(code - start), code, glyph);
      }
    }
    return Result::kUncovered;
  }

  // The glyph of byte `code` of a symbol font: segments chosen by their low bytes, the glyph
  // that of 0xF000 + code.
  Result SymbolGlyph(std::uint16_t code, std::uint32_t* glyph) const {
    for (std::uint32_t s = 0; s < segCount_; ++s) {
      const std::uint32_t start = Word(startCodes_, s) & 0xFFu;
      if (start <= code && code <= (Word(endCodes_, s) & 0xFFu)) {
        return GlyphIn(s, code - start, 0xF000u + code, glyph);
      }
    }
    return Result::kUncovered;
  }

 private:
  std::uint16_t Word(std::uint64_t array, std::uint32_t s) const {
    return ReadBigEndian16(image_.data + cmap_.offset + array + 2ull * s);
  }

  Result GlyphIn(std::uint32_t s, std::uint32_t fromStart, std::uint32_t code,
                 std::uint32_t* glyph) const {
    const std::uint32_t delta = Word(idDeltas_, s);
    const std::uint16_t rangeOffset = Word(idRangeOffsets_, s);
    if (rangeOffset == 0) {
      *glyph = (delta + code) & 0xFFFFu;
      return Result::kGlyph;
    }
    // The idRangeOffset counts from its own place in the array into glyphIdArray.
    const std::uint64_t at = idRangeOffsets_ + 2ull * s + rangeOffset + 2ull * fromStart;
    const std::optional<std::uint16_t> entry = TableWord(image_, cmap_, at);
    if (!entry) return Result::kDamaged;
    *glyph = *entry == 0 ? 0 : ((*entry + delta) & 0xFFFFu);
    return Result::kGlyph;
  }

  FontImage image_;
  TableEntry cmap_;
  std::uint32_t segCount_ = 0;
  std::uint64_t endCodes_ = 0, startCodes_ = 0, idDeltas_ = 0, idRangeOffsets_ = 0;
};

void SetIdentityMap(SoftFontState* state) {
  const std::uint32_t codes = std::min(state->glyphCount, kMappedCodes);
  for (std::uint32_t i = 0; i < codes; ++i) state->glyphs[i] = i;
}

// Walks the encoding records for the first Windows one of format 4. False when a record or
// subtable lies outside the table; `found` then says whether one was found.
bool FindSegmentMap(FontImage image, const TableEntry& cmap, SegmentMap* map,
                    std::uint16_t* encoding, bool* found) {
  *found = false;
  const std::optional<std::uint16_t> records = TableWord(image, cmap, 2);
  if (!records || 4ull + 8ull * *records > cmap.length) return false;
  const std::uint8_t* base = image.data + cmap.offset;
  for (std::uint32_t r = 0; r < *records; ++r) {
    const std::uint8_t* record = base + 4 + 8 * r;
    if (ReadBigEndian16(record) != 3) continue;
    const std::uint32_t subtable = ReadBigEndian32(record + 4);
    const std::optional<std::uint16_t> format = TableWord(image, cmap, subtable);
    if (!format) return false;
    if (*format != kCmapFormatSegments) continue;
    if (!map->Open(image, cmap, subtable)) return false;
    *encoding = ReadBigEndian16(record + 2);
    *found = true;
    return true;
  }
  return true;
}

bool FillFromMap(const SegmentMap& map, bool unicode, SoftFontState* state) {
  // Every code goes through the map, however few glyphs the font has: a code's glyph index
  // says nothing about the code.
  for (std::uint32_t i = 0; i < kMappedCodes; ++i) {
    std::uint32_t glyph = kUncoveredGlyph;
    const SegmentMap::Result result = unicode
                                          ? map.UnicodeGlyph(kCodePage1252[i], &glyph)
                                          : map.SymbolGlyph(static_cast<std::uint16_t>(i), &glyph);
    if (result == SegmentMap::Result::kDamaged) return false;
    state->glyphs[i] = result == SegmentMap::Result::kGlyph ? glyph : kUncoveredGlyph;
  }
  return true;
}

constexpr const char* kGlobalTables[] = {"cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "prep"};

bool IsGlobalTable(const char* tag) {
  for (const char* name : kGlobalTables) {
    if (std::memcmp(tag, name, 4) == 0 || std::memcmp(tag, CaseOf(name, true).data(), 4) == 0) {
      return true;
    }
  }
  return false;
}

// Every table record lies inside the image.
bool DirectoryHoldsTogether(FontImage image) {
  if (image.data == nullptr || image.size < kOffsetTableBytes) return false;
  const std::size_t count = DirectoryCount(image);
  if (count == 0 && ReadBigEndian16(image.data + 4) != 0) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!InsideImage(image, EntryOf(RecordAt(image, i)))) return false;
  }
  return true;
}

struct LocaTables {
  TableEntry glyf, loca;
  std::uint32_t numGlyphs = 0;
  bool longOffsets = false;
};

// The tables glyph lookups need; none when one of them is missing or too short for its field.
std::optional<LocaTables> FindLocaTables(FontImage image) {
  const std::optional<TableEntry> glyf = FindTable(image, "glyf");
  const std::optional<TableEntry> loca = FindTable(image, "loca");
  const std::optional<TableEntry> maxp = FindTable(image, "maxp");
  const std::optional<TableEntry> head = FindTable(image, "head");
  if (!glyf || !loca || !maxp || !head) return std::nullopt;
  const std::optional<std::uint16_t> numGlyphs = TableWord(image, *maxp, 4);
  const std::optional<std::uint16_t> format = TableWord(image, *head, 50);
  if (!numGlyphs || !format) return std::nullopt;
  return LocaTables{*glyf, *loca, *numGlyphs, *format != 0};
}

// "loca" entry i as a byte offset into "glyf"; none outside the table.
std::optional<std::uint32_t> LocaOffset(FontImage image, const LocaTables& t, std::uint32_t i) {
  const std::uint64_t width = t.longOffsets ? 4 : 2;
  if (width * i + width > t.loca.length) return std::nullopt;
  const std::uint8_t* at = image.data + t.loca.offset + width * i;
  return t.longOffsets ? ReadBigEndian32(at) : 2u * ReadBigEndian16(at);
}

}  // namespace

std::optional<TableEntry> FindTable(FontImage image, const char* tag) noexcept {
  const std::optional<TableEntry> entry = FindRecord(image, tag, false);
  if (!entry || !InsideImage(image, *entry)) return std::nullopt;
  return entry;
}

std::uint32_t CountGlyphs(FontImage image) noexcept {
  const std::optional<TableEntry> maxp = FindRecord(image, "maxp", true);
  if (!maxp || !InsideImage(image, *maxp)) return 0;
  return TableWord(image, *maxp, 4).value_or(0);
}

bool HasTrueTypeOutlines(FontImage image) noexcept { return FindLocaTables(image).has_value(); }

int CompositeComponents(const GlyphData& glyph, std::uint32_t* components, int capacity) noexcept {
  constexpr std::uint16_t kArgsAreWords = 0x0001;
  constexpr std::uint16_t kHaveScale = 0x0008;
  constexpr std::uint16_t kMoreComponents = 0x0020;
  constexpr std::uint16_t kHaveXYScale = 0x0040;
  constexpr std::uint16_t kHaveTwoByTwo = 0x0080;
  constexpr std::uint32_t kGlyphHeaderBytes = 10;
  if (glyph.bytes == nullptr || glyph.length < kGlyphHeaderBytes || capacity < 0) return 0;
  // A simple glyph has a contour count of 0 or more; a composite one has -1.
  if ((ReadBigEndian16(glyph.bytes) & 0x8000u) == 0) return 0;
  int count = 0;
  std::uint64_t at = kGlyphHeaderBytes;
  for (;;) {
    if (at + 4 > glyph.length) return -1;
    const std::uint16_t flags = ReadBigEndian16(glyph.bytes + at);
    if (count >= capacity) return -1;
    components[count++] = ReadBigEndian16(glyph.bytes + at + 2);
    at += 4;
    at += (flags & kArgsAreWords) != 0 ? 4 : 2;
    if ((flags & kHaveScale) != 0) at += 2;
    if ((flags & kHaveXYScale) != 0) at += 4;
    if ((flags & kHaveTwoByTwo) != 0) at += 8;
    if ((flags & kMoreComponents) == 0) break;
  }
  return at <= glyph.length ? count : -1;
}

std::optional<GlyphData> FindGlyphData(FontImage image, std::uint32_t glyphIndex) noexcept {
  return GlyphLocator(image).Find(glyphIndex);
}

GlyphLocator::GlyphLocator(FontImage image) noexcept : image_(image) {
  if (const std::optional<LocaTables> tables = FindLocaTables(image)) {
    glyf_ = tables->glyf;
    loca_ = tables->loca;
    numGlyphs_ = tables->numGlyphs;
    longOffsets_ = tables->longOffsets;
    usable_ = true;
  }
}

std::optional<GlyphData> GlyphLocator::Find(std::uint32_t glyphIndex) const noexcept {
  if (!usable_ || glyphIndex >= numGlyphs_) return std::nullopt;
  const LocaTables tables{glyf_, loca_, numGlyphs_, longOffsets_};
  const std::optional<std::uint32_t> start = LocaOffset(image_, tables, glyphIndex);
  const std::optional<std::uint32_t> end = LocaOffset(image_, tables, glyphIndex + 1);
  // An end of 0 is an empty glyph at the start of "glyf" (fonts put their space there), not a
  // missing one: refusing it would stop a text's download at its first space.
  if (!start || !end || *end < *start) return std::nullopt;
  // Outline bytes beyond "glyf" belong to another table, or to nothing.
  if (*end > glyf_.length) return std::nullopt;
  return GlyphData{image_.data + glyf_.offset + *start, *end - *start};
}

bool BuildGlyphMap(FontImage image, SoftFontState* state) noexcept {
  if (state == nullptr) return false;
  SetIdentityMap(state);
  const std::optional<TableEntry> cmap = FindTable(image, "cmap");
  if (!cmap) {
    // A damaged directory is not a font without a character map.
    return FindRecord(image, "cmap", false) == std::nullopt && DirectoryHoldsTogether(image);
  }
  state->cmapFormat = kCmapFormatNone;
  SegmentMap map;
  std::uint16_t encoding = 0;
  bool found = false;
  if (!FindSegmentMap(image, *cmap, &map, &encoding, &found)) return false;
  if (!found) return true;
  state->cmapFormat = kCmapFormatSegments;
  const bool unicode = encoding == 1;
  if (FillFromMap(map, unicode, state)) return true;
  SetIdentityMap(state);
  state->cmapFormat = kCmapFormatNone;
  return false;
}

int PlanGlobalTables(FontImage image, GlobalTablePlan* plan) noexcept {
  if (plan == nullptr) return -1;
  plan->block.Free();
  plan->count = 0;
  if (!DirectoryHoldsTogether(image)) return -1;
  const std::size_t count = DirectoryCount(image);
  if (!plan->block.Allocate(sizeof(PlannedTable) * std::max<std::size_t>(count, 1))) return -1;
  plan->count = count;
  PlannedTable* tables = plan->tables();
  int selected = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = RecordAt(image, i);
    const TableEntry entry = EntryOf(record);
    PlannedTable& table = tables[i];
    std::memcpy(table.tag, record, 4);
    table.tag[4] = '\0';
    table.checksum = entry.checksum;
    table.fontOffset = entry.offset;
    table.fontLength = entry.length;
    table.plannedOffset = 0;
    table.selected = IsGlobalTable(table.tag);
    if (table.selected) ++selected;
  }
  std::stable_sort(tables, tables + count, [](const PlannedTable& a, const PlannedTable& b) {
    return a.fontOffset < b.fontOffset;
  });
  for (std::size_t i = 0; i < count; ++i) {
    PlannedTable& table = tables[i];
    const std::uint64_t reach = i + 1 < count ? tables[i + 1].fontOffset : image.size;
    // The bytes up to the next table carry the table's padding; a table that shares its
    // place with the next still sends all of its own bytes, or the directory entries after it
    // would point into the wrong data.
    const std::uint64_t padded =
        std::max<std::uint64_t>(reach - table.fontOffset, table.fontLength);
    table.paddedLength = static_cast<std::uint32_t>(padded);
  }
  std::uint32_t next = 16u * static_cast<std::uint32_t>(selected) + 28u;
  for (std::size_t i = 0; i < count; ++i) {
    PlannedTable& table = tables[i];
    if (!table.selected) continue;
    table.plannedOffset = next;
    next += table.paddedLength;
  }
  return selected;
}

bool CheckFontImage(FontImage image, const SoftFontState& state) noexcept {
  if (!DirectoryHoldsTogether(image)) return false;
  if (const std::optional<LocaTables> tables = FindLocaTables(image)) {
    for (std::uint32_t i = 0; i <= tables->numGlyphs; ++i) {
      const std::optional<std::uint32_t> offset = LocaOffset(image, *tables, i);
      if (!offset || *offset > tables->glyf.length) return false;
    }
  }
  SoftFontState trial = state;
  return BuildGlyphMap(image, &trial);
}

std::optional<FontHeaderFields> ReadFontHeaderFields(FontImage image) noexcept {
  if (image.data == nullptr) return std::nullopt;
  const TableEntry whole{0, 0,
                         static_cast<std::uint32_t>(std::min<std::size_t>(
                             image.size, std::numeric_limits<std::uint32_t>::max()))};
  const TableEntry os2 = FindTable(image, "OS/2").value_or(whole);
  const TableEntry head = FindTable(image, "head").value_or(whole);
  const TableEntry hhea = FindTable(image, "hhea").value_or(whole);
  const auto xAvg = TableWord(image, os2, 2);
  const auto widthClass = TableWord(image, os2, 6);
  const auto selection = TableWord(image, os2, 62);
  const auto unitsPerEm = TableWord(image, head, 18);
  const auto locFormat = TableWord(image, head, 50);
  const auto advanceMax = TableWord(image, hhea, 10);
  const auto minLeft = TableWord(image, hhea, 12);
  const auto minRight = TableWord(image, hhea, 14);
  if (!xAvg || !widthClass || !selection || !unitsPerEm || !locFormat || !advanceMax || !minLeft ||
      !minRight || 42ull > os2.length) {
    return std::nullopt;
  }
  FontHeaderFields fields{};
  fields.xAvgCharWidth = *xAvg;
  fields.usWidthClass = *widthClass;
  std::memcpy(fields.panose, image.data + os2.offset + 32, sizeof fields.panose);
  fields.fsSelection = static_cast<std::uint8_t>(*selection & 0xFF);
  fields.unitsPerEm = *unitsPerEm;
  fields.indexToLocFormat = *locFormat;
  fields.cellWidth = static_cast<std::uint16_t>(*advanceMax - *minLeft - *minRight);
  return fields;
}

}  // namespace vq
