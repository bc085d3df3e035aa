#include "fonts/SoftFont.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/PclOutput.h"
#include "win32/text.h"

namespace vq {
namespace {

// Big-endian fields of a header or descriptor under construction.
template <std::size_t N>
void Put16(std::array<std::uint8_t, N>& out, std::size_t at, std::uint32_t value) {
  // Only the array size is checked here; the caller must keep at + 1 inside it. Bits above the low
  // 16 are dropped, so negative values cast to unsigned come out as two's complement.
  static_assert(N >= 2);
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}

// The sum may wrap at 2^32 without harm: that is a multiple of 256, and only the remainder by 256
// is used.
std::uint32_t ByteSum(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  return sum;
}

// The byte that brings a running sum to a multiple of 256.
std::uint8_t ChecksumByte(std::uint32_t sum) { return static_cast<std::uint8_t>(256 - sum % 256); }

// Writes PCL bytes and keeps the sum of those that the font's checksum covers.
class SummingWriter {
 public:
  explicit SummingWriter(PDEVOBJ devobj) : devobj_(devobj) {}

  bool Write(const std::uint8_t* bytes, std::size_t count) {
    // The bytes are counted before the write is known to succeed, so the sum means something only
    // while every Write has returned true.
    sum_ += ByteSum(bytes, count);
    return WritePclBytes(devobj_, bytes, static_cast<DWORD>(count));
  }
  template <std::size_t N>
  bool Write(const std::array<std::uint8_t, N>& bytes) {
    return Write(bytes.data(), N);
  }
  std::uint32_t sum() const { return sum_; }

 private:
  PDEVOBJ devobj_;
  std::uint32_t sum_ = 0;
};

// The TrueType font header.
constexpr std::size_t kTrueTypeHeaderBytes = 72;
constexpr std::size_t kHeaderFontName = 48;
constexpr std::size_t kFontNameBytes = 16;
constexpr std::size_t kHeaderScaleFactor = 64;  // the checksum covers the header from here
constexpr std::size_t kHeaderScalingTechnology = 70;
static_assert(kHeaderFontName + kFontNameBytes == kHeaderScaleFactor);
static_assert(kHeaderScalingTechnology + 2 == kTrueTypeHeaderBytes);

// The segments after the header: panose, global data, terminator, then reserved and checksum.
constexpr std::size_t kSegmentHeadBytes = 4;
constexpr std::size_t kPanoseBytes = 10;
// 12 bytes of offset table plus one 16-byte directory entry. PlanGlobalTables starts its offsets
// from the same 28, so the two must change together.
constexpr std::uint32_t kGlobalDataFixedBytes = 28;  // offset table and the "gdir" entry
// 72 for the header, 14 for the panose segment, 4 each for the heads of the global data and the
// terminator, and 2 for the reserved and checksum bytes: 96. The global data itself is added by
// the caller.
constexpr std::uint32_t kHeaderCommandExtraBytes = kTrueTypeHeaderBytes +
                                                   (kSegmentHeadBytes + kPanoseBytes) +
                                                   kSegmentHeadBytes + kSegmentHeadBytes + 2;
static_assert(kHeaderCommandExtraBytes == 96);

// The width part of the style word for each usWidthClass 1 to 9.
constexpr std::uint8_t kWidthStyles[9] = {3, 2, 1, 1, 0, 6, 6, 7, 7};

// Packs posture in bits 0-1, width from bit 2 and structure from bit 5. Italic at width class 5
// gives 1 + 4 * 0 + 32 * 31 = 993, or 0x03E1, which the header stores as two separate bytes. Bit 3
// of fsSelection wins over bit 2 when both are set, and a width class outside 1 to 9 is used
// unmapped.
std::uint32_t StyleWord(const FontHeaderFields& fields) {
  const std::uint32_t posture = fields.fsSelection & 0x01u;
  const std::uint32_t structure =
      (fields.fsSelection & 0x08u) != 0 ? 1u : ((fields.fsSelection & 0x04u) != 0 ? 16u : 31u);
  const std::uint32_t widthClass = fields.usWidthClass;
  const std::uint32_t width =
      widthClass >= 1 && widthClass <= 9 ? kWidthStyles[widthClass - 1] : widthClass;
  return (posture + 4 * width + 32 * structure) & 0xFFFFu;
}

// The stroke weight for the weights 100 to 900.
constexpr std::int8_t kStrokeWeights[9] = {-5, -4, -3, 0, 0, 2, 3, 4, 6};

// A round weight is looked up: 700 takes index 6 and gives 3, while 100 gives -5, stored as 0xFB.
// Other values pass through as their low byte, so -3 becomes 0xFD.
std::uint8_t StrokeWeight(std::int16_t weight) {
  if (weight >= 100 && weight <= 900 && weight % 100 == 0) {
    return static_cast<std::uint8_t>(kStrokeWeights[weight / 100 - 1]);
  }
  return static_cast<std::uint8_t>(weight & 0xFF);
}

std::array<std::uint8_t, kTrueTypeHeaderBytes> TrueTypeHeader(const FontHeaderFields& fields,
                                                              std::int16_t weight,
                                                              const char* fontName) {
  // Zeroed first, because the fields not set below go to the printer as 0 and the name relies on
  // it for its padding.
  std::array<std::uint8_t, kTrueTypeHeaderBytes> h{};
  const std::uint32_t style = StyleWord(fields);
  Put16(h, 0, kTrueTypeHeaderBytes);
  h[2] = 15;  // header format
  h[3] = 2;   // font type: all 256 codes
  h[4] = static_cast<std::uint8_t>(style >> 8);
  Put16(h, 8, fields.cellWidth);
  Put16(h, 10, 2723);  // cell height
  h[13] = 1;           // proportional
  // A symbol set is coded as its number times 32 plus the letter's code less 64: 19 * 32 + 21 =
  // 629.
  Put16(h, 14, 629);   // symbol set 19U
  Put16(h, 16, fields.xAvgCharWidth);
  Put16(h, 20, 512);  // x-height
  h[22] = 0xE1;       // width type -31
  h[23] = static_cast<std::uint8_t>(style);
  h[24] = StrokeWeight(weight);
  h[25] = 100;  // typeface
  Put16(h, 32, fields.unitsPerEm);
  Put16(h, 34, fields.xAvgCharWidth);
  Put16(h, 38, 255);  // last code
  // At most 15 characters are copied, so the last byte of the 16-byte name stays 0 and a long face
  // name cannot run into the scale factor.
  std::memcpy(h.data() + kHeaderFontName, fontName,
              std::min(std::strlen(fontName), kFontNameBytes - 1));
  Put16(h, kHeaderScaleFactor, fields.unitsPerEm);
  Put16(h, 66, static_cast<std::uint16_t>(-409));  // master underline position
  Put16(h, 68, 102);                               // master underline thickness
  h[kHeaderScalingTechnology] = 1;                 // TrueType
  return h;
}

// The room for converted text: a face name, or the watermark text of at most 256 units even
// in a double-byte code page.
constexpr int kAnsiTextBytes = 1024;

// `text` in the ANSI code page into `out`; its length, or -1 when it cannot be converted.
int ToAnsi(std::u16string_view text, char (&out)[kAnsiTextBytes]) {
  // Set before any return, so empty text leaves a valid empty string.
  out[0] = '\0';
  // Handled apart because WideCharToMultiByte fails on a length of 0, which would make empty text
  // look like an error.
  if (text.empty()) return 0;
  // This bound also keeps the cast of the length to int below from overflowing.
  if (text.size() >= static_cast<std::size_t>(kAnsiTextBytes)) return -1;
  // With an explicit length no terminator is written, so one byte is held back for it. Characters
  // the code page lacks are replaced rather than reported; a result too long for the buffer
  // returns 0 and becomes -1.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out,
                                        kAnsiTextBytes - 1, nullptr, nullptr);
  if (bytes <= 0) return -1;
  out[bytes] = '\0';
  return bytes;
}

// The offset table of the global data: the font's own, with one more table for "gdir".
std::array<std::uint8_t, kGlobalDataFixedBytes> GlobalDataHead(FontImage image,
                                                               std::uint32_t selected) {
  // The zero fill supplies the checksum, offset and length of the "gdir" entry, of which only the
  // tag is set. The copy needs 12 readable bytes in the image, which PlanGlobalTables has checked
  // by the time this runs.
  std::array<std::uint8_t, kGlobalDataFixedBytes> head{};
  std::memcpy(head.data(), image.data, 12);
  // The extra one counts "gdir" itself.
  Put16(head, 4, selected + 1);
  std::memcpy(head.data() + 12, "gdir", 4);
  return head;
}

// Points at the table's place in the global data instead of its place in the font. The length is
// the unpadded one, although the offsets advance by paddedLength; the checksum is the font's own.
std::array<std::uint8_t, 16> DirectoryEntry(const PlannedTable& table) {
  std::array<std::uint8_t, 16> entry{};
  std::memcpy(entry.data(), table.tag, 4);
  const std::uint32_t words[3] = {table.checksum, table.plannedOffset, table.fontLength};
  for (std::size_t w = 0; w < 3; ++w) {
    for (std::size_t b = 0; b < 4; ++b) {
      // Highest byte first: an offset of 0x0000011C is stored as 00 00 01 1C.
      entry[4 + 4 * w + b] = static_cast<std::uint8_t>(words[w] >> (24 - 8 * b));
    }
  }
  return entry;
}

bool SendGlobalData(SummingWriter& out, FontImage image, const GlobalTablePlan& plan,
                    std::uint32_t selected, std::uint32_t size) {
  std::array<std::uint8_t, kSegmentHeadBytes> segment{'G', 'T'};
  // Holds only because the caller has limited the size to what fits 16 bits.
  Put16(segment, 2, size);
  if (!out.Write(segment) || !out.Write(GlobalDataHead(image, selected))) return false;
  for (std::size_t i = 0; i < plan.count; ++i) {
    if (plan.tables()[i].selected && !out.Write(DirectoryEntry(plan.tables()[i]))) return false;
  }
  // The tables must follow in plan order, since PlanGlobalTables assigned plannedOffset in that
  // order. With two selected tables the first starts at 28 + 2 * 16 = 60; if its padded length is
  // 56, the next starts at 116. Reordering or skipping one here would leave the directory entries
  // pointing at wrong data.
  for (std::size_t i = 0; i < plan.count; ++i) {
    const PlannedTable& table = plan.tables()[i];
    if (table.selected && !out.Write(image.data + table.fontOffset, table.paddedLength)) {
      return false;
    }
  }
  return true;
}

// The bitmap font header.
constexpr std::size_t kBitmapHeaderBytes = 68;
constexpr std::size_t kBitmapHeaderFontName = 48;
constexpr std::size_t kBitmapHeaderResolution = 64;
static_assert(kBitmapHeaderFontName + kFontNameBytes == kBitmapHeaderResolution);
static_assert(kBitmapHeaderResolution + 4 == kBitmapHeaderBytes);

// The bitmap character descriptor, and the head of each continuation block.
constexpr std::uint32_t kBitmapDescriptorBytes = 16;
constexpr std::uint32_t kContinuationBytes = 2;

// The bytes of the global data segment: its offset table and directory, and the tables.
std::uint64_t GlobalDataBytes(const GlobalTablePlan& plan, int selected) {
  std::uint64_t bytes = 16ull * static_cast<std::uint64_t>(selected) + kGlobalDataFixedBytes;
  for (std::size_t i = 0; i < plan.count; ++i) {
    if (plan.tables()[i].selected) bytes += plan.tables()[i].paddedLength;
  }
  return bytes;
}

}  // namespace

bool TrueTypeHeaderTooLarge(FontImage image) noexcept {
  GlobalTablePlan plan;
  const int selected = PlanGlobalTables(image, &plan);
  return selected >= 0 &&
         GlobalDataBytes(plan, selected) + kHeaderCommandExtraBytes > kMaxFontHeaderBytes;
}

bool DownloadTrueTypeFont(PDEVOBJ devobj, std::u16string_view faceName, FontImage image,
                          const SoftFontState& state) noexcept {
  // The check covers more than the header needs: glyph offsets outside the glyph data or a damaged
  // character map also refuse the font, before any of it reaches the printer.
  return CheckFontImage(image, state) &&
         DownloadCheckedTrueTypeFont(devobj, faceName, image, state);
}

bool DownloadCheckedTrueTypeFont(PDEVOBJ devobj, std::u16string_view faceName, FontImage image,
                                 const SoftFontState& state) noexcept {
  const std::optional<FontHeaderFields> fields = ReadFontHeaderFields(image);
  if (!fields) return false;
  char name[kAnsiTextBytes];
  if (ToAnsi(faceName, name) < 0) return false;
  GlobalTablePlan plan;
  const int selected = PlanGlobalTables(image, &plan);
  if (selected < 0) return false;
  const std::uint64_t globalBytes = GlobalDataBytes(plan, selected);
  // The count must describe every byte of the header command, or the printer takes the
  // rest of the job for font data.
  if (globalBytes + kHeaderCommandExtraBytes > kMaxFontHeaderBytes) return false;
  const auto size = static_cast<std::uint32_t>(globalBytes);

  if (SendPclCommand(devobj, "\x1b*c%uD", state.fontIdBase) == 0 ||
      SendPclCommand(devobj, "\x1b)s%uW", size + kHeaderCommandExtraBytes) == 0) {
    return false;
  }
  const std::array<std::uint8_t, kTrueTypeHeaderBytes> header =
      TrueTypeHeader(*fields, state.weight, name);
  if (!WritePclBytes(devobj, header.data(), kHeaderScaleFactor)) return false;
  SummingWriter out(devobj);
  if (!out.Write(header.data() + kHeaderScaleFactor, kTrueTypeHeaderBytes - kHeaderScaleFactor)) {
    return false;
  }
  std::array<std::uint8_t, kSegmentHeadBytes + kPanoseBytes> panose{'P', 'A', 0, kPanoseBytes};
  std::memcpy(panose.data() + kSegmentHeadBytes, fields->panose, kPanoseBytes);
  if (!out.Write(panose) ||
      !SendGlobalData(out, image, plan, static_cast<std::uint32_t>(selected), size))
    return false;
  const std::array<std::uint8_t, kSegmentHeadBytes + 1> end{0xFF, 0xFF, 0, 0, 0};
  if (!out.Write(end)) return false;
  const std::uint8_t checksum = ChecksumByte(out.sum());
  return WritePclBytes(devobj, &checksum, 1);
}

bool DownloadTrueTypeCharacter(PDEVOBJ devobj, FontImage image, std::int32_t code,
                               std::uint32_t glyphIndex) noexcept {
  // Looks the font tables up anew on each call; for a run of characters, make one GlyphLocator and
  // use the other overload.
  return DownloadTrueTypeCharacter(devobj, GlyphLocator(image), code, glyphIndex);
}

bool DownloadTrueTypeCharacter(PDEVOBJ devobj, const GlyphLocator& glyphs, std::int32_t code,
                               std::uint32_t glyphIndex) noexcept {
  const std::optional<GlyphData> glyph = glyphs.Find(glyphIndex);
  if (!glyph) return false;
  // The outline travels in one command: a longer glyph is not sent at all.
  constexpr std::uint32_t kCharacterExtraBytes = 10;
  // The limit is subtracted on this side so that a huge length cannot overflow an addition. The
  // longest outline accepted is 32757 bytes.
  if (glyph->length > kMaxDownloadBlockBytes - kCharacterExtraBytes) return false;
  std::array<std::uint8_t, 8> descriptor{15, 0, 2, 15};
  // The length field counts itself and the glyph index as well as the outline. For 100 outline
  // bytes it holds 104, while the command announces 110: 8 of descriptor, 100 of outline and 2 of
  // tail.
  Put16(descriptor, 4, glyph->length + 4);
  Put16(descriptor, 6, glyphIndex);
  // The sum starts at the length field; the first four descriptor bytes are outside the checksum.
  const std::uint32_t sum =
      ByteSum(descriptor.data() + 4, 4) + ByteSum(glyph->bytes, glyph->length);
  const std::array<std::uint8_t, 2> tail{0, ChecksumByte(sum)};
  return SendPclCommand(devobj, "\x1b*c%dE", code) != 0 &&
         SendPclCommand(devobj, "\x1b(s%uW", glyph->length + kCharacterExtraBytes) != 0 &&
         WritePclBytes(devobj, descriptor.data(), descriptor.size()) &&
         WritePclBytes(devobj, glyph->bytes, glyph->length) &&
         WritePclBytes(devobj, tail.data(), tail.size());
}

namespace {

// The code under which a composite glyph's components go down: no character prints them by
// code, the printer finds them by their glyph index.
constexpr std::int32_t kComponentCode = 0xFFFF;
// How deep components may nest, and how many a text's glyphs may bring: fonts nest one or
// two levels, and a damaged font must not make the download endless.
constexpr int kMaxComponentDepth = 8;
constexpr int kMaxComponents = 64;

struct ComponentsSent {
  std::uint32_t glyphs[kMaxComponents];
  int count = 0;
  bool Has(std::uint32_t glyph) const {
    return std::find(glyphs, glyphs + count, glyph) != glyphs + count;
  }
};

// Sends the components of glyph `glyphIndex` (and theirs) that have not gone down yet. False
// when one of them could not be sent.
bool SendComponents(PDEVOBJ devobj, const GlyphLocator& glyphs, const SoftFontState& state,
                    std::uint32_t glyphIndex, int depth, ComponentsSent& sent) {
  const std::optional<GlyphData> glyph = glyphs.Find(glyphIndex);
  if (!glyph) return false;
  std::uint32_t components[kMaxComponents];
  const int count = CompositeComponents(*glyph, components, kMaxComponents);
  if (count < 0 || (count > 0 && depth >= kMaxComponentDepth)) return false;
  bool all = true;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t component = components[i];
    if (sent.Has(component)) continue;
    if (sent.count >= kMaxComponents) return false;
    sent.glyphs[sent.count++] = component;
    if (SendPclCommand(devobj, "\x1b*c%uD", state.fontIdBase) == 0 ||
        !DownloadTrueTypeCharacter(devobj, glyphs, kComponentCode, component) ||
        !SendComponents(devobj, glyphs, state, component, depth + 1, sent)) {
      all = false;
    }
  }
  return all;
}

}  // namespace

bool DownloadTextCharacters(PDEVOBJ devobj, std::u16string_view text, FontImage image,
                            const SoftFontState& state, std::uint32_t* skipped) noexcept {
  if (skipped != nullptr) *skipped = 0;
  char ansi[kAnsiTextBytes];
  const int bytes = ToAnsi(text, ansi);
  if (bytes < 0) return false;
  const GlyphLocator glyphs(image);
  ComponentsSent components;
  bool all = true;
  // One character per converted byte: a pair of UTF-16 units may give a single byte.
  for (int i = 0; i < bytes; ++i) {
    const auto code = static_cast<std::uint8_t>(ansi[i]);
    const std::uint32_t glyph = state.glyphs[code];
    // A character that cannot go down prints as nothing; the others still go.
    const bool sent = SendPclCommand(devobj, "\x1b*c%uD", state.fontIdBase) != 0 &&
                      DownloadTrueTypeCharacter(devobj, glyphs, code, glyph) &&
                      SendComponents(devobj, glyphs, state, glyph, 0, components);
    if (!sent) {
      all = false;
      if (skipped != nullptr) ++*skipped;
    }
  }
  return all;
}

bool DownloadBitmapFontHeader(PDEVOBJ devobj, const TextMetricsSource& metrics,
                              const SoftFontState& state, std::uint32_t idOffset) noexcept {
  if (devobj == nullptr || devobj->pPublicDM == nullptr || metrics.read == nullptr) return false;
  BitmapFontMetrics m{};
  if (!metrics.read(metrics.context, &m)) return false;
  const std::uint32_t fontId = state.fontIdBase + idOffset;
  std::array<std::uint8_t, kBitmapHeaderBytes> h{};
  Put16(h, 0, kBitmapHeaderBytes);
  h[2] = 20;  // header format
  h[3] = 2;   // font type
  Put16(h, 6, static_cast<std::uint32_t>(m.ascent));
  Put16(h, 8, static_cast<std::uint32_t>(m.maxCharWidth));
  Put16(h, 10, static_cast<std::uint32_t>(m.height));
  h[13] = 1;                                                // proportional
  // Coded like the TrueType symbol set: 9 * 32 + 21 = 309.
  Put16(h, 14, 309);                                        // symbol set 9U
  Put16(h, 18, 4u * static_cast<std::uint32_t>(m.height));  // quarter dots
  Put16(h, 20, static_cast<std::uint32_t>(m.height));
  h[23] = 1;     // style
  h[30] = 0xFF;  // underline position -1
  h[31] = 3;     // underline thickness
  Put16(h, 32, 3u * static_cast<std::uint32_t>(m.height));
  Put16(h, 34, 4u * static_cast<std::uint32_t>(m.aveCharWidth));
  char name[kFontNameBytes];
  const CommandArg id(fontId);
  FormatCommand(name, sizeof name, "Cache %d", {&id, 1});
  // Copied without its terminator; the zeroed header pads the rest of the field.
  std::memcpy(h.data() + kBitmapHeaderFontName, name, std::strlen(name));
  const DEVMODEW& dm = *devobj->pPublicDM;
  Put16(h, kBitmapHeaderResolution, static_cast<std::uint16_t>(dm.dmPrintQuality));
  Put16(h, kBitmapHeaderResolution + 2, static_cast<std::uint16_t>(dm.dmYResolution));
  // The 68 in the command text is kBitmapHeaderBytes written out, so a change of the header size
  // must be made in both places.
  return SendPclCommand(devobj, "\x1b*c%uD", fontId) != 0 &&
         SendPclCommand(devobj, "\x1b)s68W") != 0 && WritePclBytes(devobj, h.data(), h.size());
}

bool DownloadBitmapCharacter(PDEVOBJ devobj, std::int32_t width, std::int32_t height,
                             std::int32_t originX, std::int32_t originY,
                             std::span<const std::uint8_t> bitmap) noexcept {
  // Rejecting values below 1 first makes the unsigned casts that follow exact.
  if (width < 1 || height < 1) return false;
  // Rounds each row up to whole 32-bit words: a width of 33 gives 64 / 32 * 4 = 8 bytes.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
  const std::uint64_t dataBytes = rowBytes * static_cast<std::uint64_t>(height);
  // The descriptor holds the cell in 16-bit fields; rows beyond the bitmap are not there.
  if (8 * rowBytes > 0xFFFF || height > 0xFFFF || dataBytes > bitmap.size()) return false;
  std::array<std::uint8_t, kBitmapDescriptorBytes> descriptor{4, 0, 14, 1};
  Put16(descriptor, 6, static_cast<std::uint32_t>(originX));
  Put16(descriptor, 8, static_cast<std::uint32_t>(originY));
  // The padded width is declared, not the glyph's own, so that the printer's row length matches
  // the rows in the bitmap. A glyph 33 pixels wide is declared as 64.
  Put16(descriptor, 10, static_cast<std::uint32_t>(8 * rowBytes));
  Put16(descriptor, 12, static_cast<std::uint32_t>(height));
  // The advance in quarter dots, with originX counted on both sides: width 20 and originX 2 give
  // 24 * 4 = 96. A negative originX wraps in unsigned arithmetic but still yields the right low
  // bits: -1 gives 72.
  Put16(descriptor, 14,
        (static_cast<std::uint32_t>(width) + 2u * static_cast<std::uint32_t>(originX)) * 4u);

  const std::uint8_t* data = bitmap.data();
  std::uint64_t left = dataBytes;
  std::uint32_t chunk = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(left, kMaxDownloadBlockBytes - kBitmapDescriptorBytes));
  if (SendPclCommand(devobj, "\x1b(s%uW", kBitmapDescriptorBytes + chunk) == 0 ||
      !WritePclBytes(devobj, descriptor.data(), descriptor.size()) ||
      !WritePclBytes(devobj, data, chunk)) {
    return false;
  }
  constexpr std::uint8_t kContinuation[kContinuationBytes] = {4, 1};
  // The initializer steps past the block already sent. With 70000 data bytes the first command
  // carries 32751, and two continuations carry 32765 and 4484. Blocks are cut by byte count alone,
  // so a row may be split between two of them.
  for (data += chunk, left -= chunk; left > 0; data += chunk, left -= chunk) {
    chunk = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(left, kMaxDownloadBlockBytes - kContinuationBytes));
    if (SendPclCommand(devobj, "\x1b(s%uW", kContinuationBytes + chunk) == 0 ||
        !WritePclBytes(devobj, kContinuation, kContinuationBytes) ||
        !WritePclBytes(devobj, data, chunk)) {
      return false;
    }
  }
  return true;
}

}  // namespace vq
