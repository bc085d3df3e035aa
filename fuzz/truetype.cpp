// A font file as the font services might hand it to the watermark's soft-font download: its
// tables, glyphs, character map and global-data plan read from it, then the font and a text's
// characters downloaded into a device. Nothing may be read outside the image; every table and
// glyph found lies inside it; a font the check refuses is never sent; a refused download sends
// nothing; and every download command's byte count is the bytes that follow it.
//
// Input: the font file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzDevice.h"
#include "fonts/SoftFont.h"
#include "fonts/TrueTypeTables.h"
#include "spool.h"

namespace vq::fuzz {
namespace {

constexpr const char* kTags[] = {"head", "hhea", "maxp", "OS/2", "cmap", "loca",
                                 "glyf", "hmtx", "post", "cvt ", "fpgm", "prep"};

bool Inside(FontImage image, const std::uint8_t* bytes, std::uint64_t length) {
  return length == 0 || (bytes >= image.data && bytes <= image.data + image.size &&
                         length <= static_cast<std::uint64_t>(image.data + image.size - bytes));
}

// The stream is PCL commands only, each download command followed by exactly the bytes its
// count states, so that the printer reads no command as font data nor font data as commands.
void ExpectWholeCommands(const std::string& stream) {
  for (size_t i = 0; i < stream.size();) {
    if (stream[i] != '\x1b' || i + 2 >= stream.size()) Finding("bytes outside a command");
    const char family = stream[i + 1];
    const char group = stream[i + 2];
    size_t at = i + 3;
    std::uint64_t value = 0;
    while (at < stream.size() && stream[at] >= '0' && stream[at] <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(stream[at++] - '0');
      if (value > 1u << 30) Finding("a command's value out of range");
    }
    if (at >= stream.size() || stream[at] < 'A' || stream[at] > 'Z') Finding("a cut command");
    const char parameter = stream[at++];
    if ((family == '(' || family == ')') && group == 's' && parameter == 'W') {
      if (value > stream.size() - at) Finding("a download count past the stream");
      at += static_cast<size_t>(value);
    }
    i = at;
  }
}

void Run(const std::uint8_t* data, size_t size) {
  // The image in a buffer of exactly its size.
  const std::vector<std::uint8_t> bytes(data, data + size);
  const FontImage image{bytes.data(), bytes.size()};

  for (const char* tag : kTags) {
    if (const auto table = FindTable(image, tag)) {
      if (std::uint64_t{table->offset} + table->length > size) {
        Finding("a table outside the image");
      }
    }
  }
  const std::uint32_t glyphs = CountGlyphs(image);
  // The outlines are found through the "maxp" table FindTable gives (the last of several);
  // the count is the first one's.
  std::uint32_t outlines = 0;
  if (const auto maxp = FindTable(image, "maxp"); maxp && maxp->length >= 6) {
    outlines = ReadBigEndian16(image.data + maxp->offset + 4);
  }
  for (std::uint32_t g = 0; g < std::min<std::uint32_t>(outlines + 1, 300); ++g) {
    if (const auto glyph = FindGlyphData(image, g)) {
      if (g >= outlines) Finding("a glyph beyond numGlyphs");
      if (glyph->length != 0 && !Inside(image, glyph->bytes, glyph->length)) {
        Finding("a glyph outside the image");
      }
    }
  }
  SoftFontState state{};
  state.glyphCount = std::min<std::uint32_t>(glyphs, 255);
  state.weight = 400;
  std::copy_n("Fuzz Sans", 10, state.faceName);
  state.fontIdBase = 1000;
  {
    SoftFontState mapped = state;
    BuildGlyphMap(image, &mapped);
  }
  GlobalTablePlan plan;
  if (PlanGlobalTables(image, &plan) >= 0) {
    for (size_t t = 0; t < plan.count; ++t) {
      const PlannedTable& table = plan.tables()[t];
      if (table.selected && std::uint64_t{table.fontOffset} + table.fontLength > size) {
        Finding("a planned table outside the image");
      }
    }
  }
  ReadFontHeaderFields(image);
  const bool sound = CheckFontImage(image, state);

  FuzzDevice device;
  device.Create(kColorModeColour);
  if (!device.Enable()) return;
  device.device().spool().Clear();
  const bool sent = DownloadTrueTypeFont(device.devobj(), u"Fuzz Sans", image, state);
  if (sent && !sound) Finding("a font the check refuses was downloaded");
  const std::string header = device.device().spool().Text();
  if (!sent && !header.empty()) Finding("a refused font sent bytes");
  ExpectWholeCommands(header);
  if (!sent) return;

  if (BuildGlyphMap(image, &state)) {
    DownloadTextCharacters(device.devobj(), u"Fuzz 0123 \u00c4\u00f6\u00df \u20ac!", image, state);
  }
  for (std::uint32_t g = 0; g < std::min<std::uint32_t>(glyphs, 8); ++g) {
    DownloadTrueTypeCharacter(device.devobj(), image, static_cast<std::int32_t>(32 + g), g);
  }
  ExpectWholeCommands(device.device().spool().Text());
}

}  // namespace
}  // namespace vq::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
