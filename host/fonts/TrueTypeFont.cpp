/*
 * Parses the tables of a TrueType font and writes PCL soft font commands from them. Load checks
 * the tables and keeps copies of them; the other methods read that stored state, so it has to
 * succeed before they are of use. HeaderCommand sends the shared tables without any outlines, and
 * CharacterCommand then sends one glyph's outline under a character code. A composite glyph draws
 * other glyphs by their IDs, which Components lists so that a caller can send those too.
 */
#include "fonts/TrueTypeFont.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace vq::host::fonts {
namespace {

// Reads past the end give 0 instead of failing, so a caller that must tell a short table from a
// real zero checks the size first.
std::uint16_t Be16(std::span<const std::uint8_t> bytes, size_t at) {
  return at + 2 <= bytes.size() ? static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]) : 0;
}
std::uint32_t Be32(std::span<const std::uint8_t> bytes, size_t at) {
  return static_cast<std::uint32_t>(Be16(bytes, at)) << 16 | Be16(bytes, at + 2);
}
void Put16(std::string* out, std::uint32_t value) {
  out->push_back(static_cast<char>(value >> 8 & 0xFF));
  out->push_back(static_cast<char>(value & 0xFF));
}
void Put32(std::string* out, std::uint32_t value) {
  Put16(out, value >> 16);
  Put16(out, value & 0xFFFF);
}
// Overwrites two bytes in place; `at + 1` must already lie inside the string.
void Set16(std::string* out, size_t at, std::uint32_t value) {
  (*out)[at] = static_cast<char>(value >> 8 & 0xFF);
  (*out)[at + 1] = static_cast<char>(value & 0xFF);
}
// Bytes count as 0 to 255 even where char is signed. The callers use the sum modulo 256 only.
std::uint32_t SumOf(std::string_view bytes) {
  std::uint32_t sum = 0;
  for (const char c : bytes) sum += static_cast<std::uint8_t>(c);
  return sum;
}
// Sums the table as big-endian 32-bit words, wrapping on overflow, with a short last word filled
// up with zeros. The bytes 00 00 00 01 02 give 0x00000001 + 0x02000000 = 0x02000001.
std::uint32_t TableChecksum(const std::vector<std::uint8_t>& table) {
  std::uint32_t sum = 0;
  for (size_t i = 0; i < table.size(); i += 4) {
    std::uint32_t word = 0;
    for (size_t b = 0; b < 4; ++b) {
      word = word << 8 | (i + b < table.size() ? table[i + b] : 0);
    }
    sum += word;
  }
  return sum;
}

// The tables of the global data, in tag order (the printer searches the directory by tag);
// "gdir" stands for the glyphs, which travel as characters.
constexpr const char* kGlobalTables[] = {"cvt ", "fpgm", "gdir", "head",
                                         "hhea", "hmtx", "maxp", "prep"};
// Parallel to kGlobalTables, index by index: head, hhea, hmtx and maxp must be there, while the
// others may be missing. A change to one array needs the same change in the other.
constexpr bool kRequired[] = {false, false, false, true, true, true, true, false};

// Composite glyph flags.
constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kHaveScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHaveXYScale = 0x0040;
constexpr std::uint16_t kHaveTwoByTwo = 0x0080;
// A composite glyph this many levels below the starting one makes Components fail; a simple glyph
// at that level is still accepted.
constexpr int kMaxComponentDepth = 8;

}  // namespace

// Fails with a reason at the first table that is missing, short or inconsistent. The later methods
// index the stored data on the strength of these checks.
bool TrueTypeFont::Load(const TableSource& tables, std::string* why) {
  const auto fail = [&](const char* reason) {
    *why = reason;
    return false;
  };
  for (size_t i = 0; i < std::size(kGlobalTables); ++i) {
    const std::string tag = kGlobalTables[i];
    if (tag == "gdir") continue;
    char name[5] = {tag[0], tag[1], tag[2], tag[3], 0};
    const std::span<const std::uint8_t> data = tables(name);
    if (data.empty()) {
      if (kRequired[i]) return fail("the font has no outline tables");
      continue;
    }
    tables_[tag].assign(data.begin(), data.end());
  }
  const auto& head = tables_["head"];
  const auto& hhea = tables_["hhea"];
  const auto& maxp = tables_["maxp"];
  if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6)
    return fail("the font's head, hhea or maxp table is short");
  unitsPerEm_ = Be16(head, 18);
  if (unitsPerEm_ < 16 || unitsPerEm_ > 16384) return fail("the font's em is out of range");
  glyphCount_ = Be16(maxp, 4);
  metricsCount_ = Be16(hhea, 34);
  if (glyphCount_ == 0 || metricsCount_ == 0 || metricsCount_ > glyphCount_)
    return fail("the font's glyph counts do not agree");
  // The first metricsCount_ glyphs have four bytes each (advance and left bearing), the rest a
  // left bearing of two. With 120 glyphs and 100 metrics that is 400 + 40 = 440 bytes.
  const size_t hmtxBytes = 4ull * metricsCount_ + 2ull * (glyphCount_ - metricsCount_);
  if (tables_["hmtx"].size() < hmtxBytes) return fail("the font's hmtx table is short");
  const std::span<const std::uint8_t> glyf = tables("glyf");
  const std::span<const std::uint8_t> loca = tables("loca");
  if (glyf.empty() || loca.empty()) return fail("the font has no glyf outlines");
  const bool longOffsets = Be16(head, 50) != 0;
  if (loca.size() < (glyphCount_ + 1ull) * (longOffsets ? 4 : 2))
    return fail("the font's loca table is short");
  // One entry more than there are glyphs, so that the last glyph's end can be read like any
  // other's.
  loca_.resize(glyphCount_ + 1);
  for (std::uint32_t g = 0; g <= glyphCount_; ++g) {
    // Short offsets are stored halved: a stored 150 means byte 300 of glyf.
    loca_[g] = longOffsets ? Be32(loca, 4ull * g) : 2u * Be16(loca, 2ull * g);
    // Offsets that never decrease and stay within glyf are what lets Outline cut its span without
    // checking again.
    if (loca_[g] > glyf.size() || (g > 0 && loca_[g] < loca_[g - 1]))
      return fail("the font's loca offsets leave glyf");
  }
  glyf_.assign(glyf.begin(), glyf.end());

  const std::span<const std::uint8_t> os2 = tables("OS/2");
  // OS/2 is optional; without it, or when it is too short to reach the selection flags, these
  // fields keep their earlier values.
  if (os2.size() >= 64) {
    avgWidth_ = Be16(os2, 2);
    widthClass_ = Be16(os2, 6);
    std::memcpy(panose_, os2.data() + 32, sizeof panose_);
    selection_ = os2[63];
  }
  const auto advanceMax = Be16(hhea, 10);
  const auto minLeft = static_cast<std::int16_t>(Be16(hhea, 12));
  const auto minRight = static_cast<std::int16_t>(Be16(hhea, 14));
  // The widest advance plus whatever may stick out on either side, as negative bearings add to it:
  // 2000 with bearings of -100 and -50 gives 2150.
  cellWidth_ = static_cast<std::uint16_t>(std::clamp(advanceMax - minLeft - minRight, 0, 0xFFFF));
  if (avgWidth_ == 0) avgWidth_ = advanceMax / 2;
  return true;
}

std::uint16_t TrueTypeFont::Advance(std::uint32_t glyph) const {
  const auto found = tables_.find("hmtx");
  if (found == tables_.end() || metricsCount_ == 0) return 0;
  // Glyphs beyond the full metrics share the last advance, as in a monospaced font that stores a
  // single one.
  const std::uint32_t entry = std::min(glyph, metricsCount_ - 1);
  return Be16(found->second, 4ull * entry);
}

// Null means that the glyph ID is out of range. A glyph without ink, such as a space, gives an
// empty span instead, which is valid. The span points into glyf_ and lasts only as long as that
// stays unchanged.
std::optional<std::span<const std::uint8_t>> TrueTypeFont::Outline(std::uint32_t glyph) const {
  if (glyph >= glyphCount_) return std::nullopt;
  return std::span<const std::uint8_t>(glyf_).subspan(loca_[glyph],
                                                      loca_[glyph + 1] - loca_[glyph]);
}

// False for an empty outline as well as for an unknown glyph, with `box` left untouched. The
// values are xMin, yMin, xMax and yMax in font units.
bool TrueTypeFont::Box(std::uint32_t glyph, std::int16_t box[4]) const {
  const auto outline = Outline(glyph);
  if (!outline || outline->size() < 10) return false;
  for (int i = 0; i < 4; ++i) box[i] = static_cast<std::int16_t>(Be16(*outline, 2 + 2 * i));
  return true;
}

// Walks the composite tree with an explicit stack and appends each glyph found once, without the
// starting glyph. On failure `components` may already hold part of the list.
bool TrueTypeFont::Components(std::uint32_t glyph, std::vector<std::uint32_t>* components) const {
  std::set<std::uint32_t> seen{glyph};
  std::vector<std::pair<std::uint32_t, int>> pending{{glyph, 0}};
  while (!pending.empty()) {
    const auto [current, depth] = pending.back();
    pending.pop_back();
    const auto outline = Outline(current);
    if (!outline) return false;
    // A negative contour count marks a composite; simple and empty glyphs have nothing to follow.
    if (outline->size() < 10 || static_cast<std::int16_t>(Be16(*outline, 0)) >= 0) continue;
    if (depth >= kMaxComponentDepth) return false;
    size_t at = 10;
    for (bool more = true; more;) {
      if (at + 4 > outline->size()) return false;
      const std::uint16_t flags = Be16(*outline, at);
      const std::uint32_t component = Be16(*outline, at + 2);
      if (component >= glyphCount_) return false;
      // A record is flags and glyph ID (4 bytes), two arguments as words or bytes, then an
      // optional transform. Flags 0x0029 give 4 + 4 + 2 = 10 bytes, with another record after it.
      at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
      at += (flags & kHaveTwoByTwo) ? 8 : (flags & kHaveXYScale) ? 4 : (flags & kHaveScale) ? 2 : 0;
      if (at > outline->size()) return false;
      more = (flags & kMoreComponents) != 0;
      // Marking glyphs as seen keeps shared components from being listed twice and ends the walk
      // on glyphs that refer to each other in a circle.
      if (seen.insert(component).second) {
        components->push_back(component);
        pending.emplace_back(component, depth + 1);
      }
    }
  }
  return true;
}

// Builds everything in local strings and appends to `out` only after both size checks have passed,
// so a failure leaves it unchanged.
bool TrueTypeFont::HeaderCommand(const std::string& name, std::uint16_t symbolSet, std::string* out,
                                 std::string* why) const {
  // The global data: an offset table, the directory and the tables, each on a 4-byte boundary.
  std::vector<std::string> tags;
  for (const char* tag : kGlobalTables) {
    if (std::string(tag) == "gdir" || tables_.count(tag) != 0) tags.push_back(tag);
  }
  const auto count = static_cast<std::uint32_t>(tags.size());
  std::uint32_t power = 1, log2 = 0;
  // Finds the largest power of two not above the table count, for the directory's binary search
  // fields. Five tables give power 4 and log2 2, written as 64, 2 and 80 - 64 = 16.
  while (power * 2 <= count) {
    power *= 2;
    ++log2;
  }
  std::string global;
  Put32(&global, 0x00010000);
  Put16(&global, count);
  Put16(&global, power * 16);
  Put16(&global, log2);
  Put16(&global, count * 16 - power * 16);
  // Table offsets count from the start of the global data. With five tables the first body starts
  // at 12 + 80 = 92; a 54-byte head is padded to 56, which puts the next table at 148.
  std::uint64_t offset = 12 + 16ull * count;
  std::string bodies;
  for (const std::string& tag : tags) {
    global += tag;
    // The entry stays in the directory with zero checksum, offset and length, since no body
    // follows for it.
    if (tag == "gdir") {
      Put32(&global, 0);
      Put32(&global, 0);
      Put32(&global, 0);
      continue;
    }
    const auto& table = tables_.at(tag);
    Put32(&global, TableChecksum(table));
    Put32(&global, static_cast<std::uint32_t>(offset + bodies.size()));
    Put32(&global, static_cast<std::uint32_t>(table.size()));
    bodies.append(reinterpret_cast<const char*>(table.data()), table.size());
    // Padding comes after the length is written, so the directory keeps the table's true size.
    bodies.resize((bodies.size() + 3) / 4 * 4, '\0');
  }
  global += bodies;

  // The header (72 bytes), then the panose, global-data and closing segments, a reserved
  // byte and the checksum of everything from the scale factor on.
  std::string header(72, '\0');
  Set16(&header, 0, 72);
  header[2] = 15;  // format: scalable TrueType
  header[3] = 2;   // every code 0 to 255 may carry a character
  const std::uint32_t posture = selection_ & 0x01u;
  // Bit 0 is italic and 32 marks an outlined face. The value is split, its high byte at 4 and its
  // low byte at 23.
  const std::uint32_t style = posture | 32u * ((selection_ & 0x08u) ? 1u : 0u);
  header[4] = static_cast<char>(style >> 8);
  Set16(&header, 8, cellWidth_);
  Set16(&header, 10, unitsPerEm_);
  header[13] = 1;  // proportional
  Set16(&header, 14, symbolSet);
  Set16(&header, 16, avgWidth_);
  Set16(&header, 20, unitsPerEm_ / 2);
  header[23] = static_cast<char>(style & 0xFF);
  header[24] = (selection_ & 0x20u) ? 3 : 0;  // stroke weight
  Set16(&header, 32, unitsPerEm_);
  Set16(&header, 34, avgWidth_);
  Set16(&header, 36, 0);
  Set16(&header, 38, 255);
  // At most 16 bytes of the name fit; a shorter one stays filled with zeros.
  std::memcpy(header.data() + 48, name.data(), std::min<size_t>(name.size(), 16));
  Set16(&header, 64, unitsPerEm_);
  // Negative, so stored in two's complement: an em of 2048 gives -409, or 0xFE67.
  Set16(&header, 66, static_cast<std::uint16_t>(-unitsPerEm_ / 5));
  Set16(&header, 68, unitsPerEm_ / 20);
  header[70] = 1;  // TrueType scaling
  (void)widthClass_;

  std::string segments;
  segments += "PA";
  Put16(&segments, 10);
  segments.append(reinterpret_cast<const char*>(panose_), sizeof panose_);
  // The segment's size field has 16 bits, and Put16 would silently cut a larger size.
  if (global.size() > 0xFFFF) {
    *why = "the font's global data is too large for a soft font";
    return false;
  }
  segments += "GT";
  Put16(&segments, static_cast<std::uint32_t>(global.size()));
  segments += global;
  // The explicit length keeps the two zero bytes, at which a plain literal would end.
  segments += std::string("\xFF\xFF\0\0", 4);
  segments.push_back('\0');
  const std::uint32_t sum = SumOf(std::string_view(header).substr(64)) + SumOf(segments);
  // Brings the summed bytes to 0 modulo 256: a sum of 4660 leaves 52, so 204 is added. The outer
  // modulo turns 256 into 0 when nothing is left over.
  segments.push_back(static_cast<char>((256 - sum % 256) % 256));
  const size_t total = header.size() + segments.size();
  if (total > kMaxHeaderCommandBytes) {
    *why = "the font's global data is too large for a soft font";
    return false;
  }
  *out += "\x1b)s" + std::to_string(total) + "W";
  *out += header;
  *out += segments;
  return true;
}

// The command names no font, so the target soft font has to be chosen beforehand. False, with
// nothing appended, when the glyph is unknown or its data would not fit one command; it is never
// split into continuation blocks.
bool TrueTypeFont::CharacterCommand(std::uint32_t code, std::uint32_t glyph,
                                    std::string* out) const {
  const auto outline = Outline(glyph);
  if (!outline || outline->size() + 10 > kMaxCharacterCommandBytes) return false;
  std::string body;
  body.push_back(15);  // format: TrueType
  body.push_back(0);   // not a continuation
  body.push_back(2);   // descriptor size
  body.push_back(15);  // class: TrueType outline with its glyph ID
  // The size counts itself and the glyph ID, two bytes each, besides the outline.
  Put16(&body, static_cast<std::uint32_t>(outline->size() + 4));
  Put16(&body, glyph);
  body.append(reinterpret_cast<const char*>(outline->data()), outline->size());
  body.push_back('\0');
  // The four descriptor bytes stay out of the checksum, which runs from the size field through the
  // zero byte.
  const std::uint32_t sum = SumOf(std::string_view(body).substr(4));
  body.push_back(static_cast<char>((256 - sum % 256) % 256));
  *out += "\x1b*c" + std::to_string(code) + "E\x1b(s" + std::to_string(body.size()) + "W";
  *out += body;
  return true;
}

}  // namespace vq::host::fonts
