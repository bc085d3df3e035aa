// The input buffers of the escapes a colour vector page or a monochrome page answers
// (QUERYESCSUPPORT, PASSTHROUGH, DRAWPATTERNRECT and the private records of the settings user
// interface and the print processor), then the page's end, which draws the sheet's watermarks
// with the real label and glyph-bitmap drawings from the layout the escapes left and the
// devmode's watermark settings. Whatever the settings, the page ends in PCL with its form feed
// (every label closed), and a monochrome watermark leaves pattern 1 solid again.
//
// Input: a byte of flags (bit 0: watermarks on, bit 1: the driver's own print processor, bits
// 2-5: the pages per sheet, bit 6: a monochrome page), then escapes, each a byte choosing it,
// a byte of buffer flags (bit 0: no input buffer, bit 1: an output buffer), two bytes of
// output size and two of input size before the input bytes, ended by a 0 byte; then the
// watermark: a byte of text length and its UTF-16 units (two bytes each), a byte choosing the
// font, then bytes of size, style, angle (two), angle mode and shade.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzDevice.h"
#include "core/RenderPdev.h"
#include "ddi/escapes.h"
#include "dump/StreamDump.h"
#include "environment.h"
#include "spool.h"
#include "vector/DocumentHooks.h"

namespace vq::fuzz {
namespace {

constexpr std::array<ULONG, 9> kEscapes = {
    QUERYESCSUPPORT,         PASSTHROUGH,       DRAWPATTERNRECT,
    kEscapeSettingsSnapshot, kEscapeGeometry,   kEscapeManualDuplex,
    kEscapeWatermarkLayout,  kEscapeJobStorage, GETTECHNOLOGY,
};

// The faces a watermark names: two the machine maps to font files, one found among the
// installed fonts, one that is nowhere and none at all.
constexpr const char16_t* kFaces[] = {u"Sans", u"Serif", u"DejaVu Sans Mono", u"No Such Face", u""};

// The devmode's watermark settings from the input.
void ReadWatermark(InputReader& reader, void* devmode) {
  std::u16string text(reader.Byte(), u' ');
  for (char16_t& unit : text) unit = static_cast<char16_t>(reader.Byte() | reader.Byte() << 8);
  SetDevmodeText16<devmode::kWatermarkText, devmode::kTextUnits>(devmode, text);
  SetDevmodeText16<devmode::kWatermarkFontName, devmode::kTextUnits>(
      devmode, kFaces[reader.Byte() % std::size(kFaces)]);
  // Sizes up to 254 points either way: larger ones only take longer to render.
  SetDevmodeInt32<devmode::kWatermarkFontSize>(devmode,
                                               static_cast<std::int8_t>(reader.Byte()) * 2);
  SetDevmodeInt32<devmode::kWatermarkStyle>(devmode, static_cast<std::int8_t>(reader.Byte()));
  SetDevmodeInt32<devmode::kWatermarkAngle>(
      devmode, static_cast<std::int16_t>(reader.Byte() | reader.Byte() << 8));
  SetDevmodeInt32<devmode::kWatermarkAngleMode>(devmode, reader.Byte() % 3);
  SetDevmodeInt32<devmode::kWatermarkShade>(devmode, static_cast<std::int8_t>(reader.Byte()));
}

// Monochrome shading is pattern 1 for whatever the page draws next: after the last shade the
// solid pattern is defined again and selected.
void CheckSolidPatternRestored(const std::string& stream) {
  static const std::string shade = "\x1b*c1G\x1b*c44W";
  static const std::string solid = "\x1b*c1Q\x1b*c1G\x1b*c20W";
  static const std::string select = "\x1b*c1G\x1b*v4T";
  const size_t lastShade = stream.rfind(shade);
  if (lastShade == std::string::npos) return;
  const size_t restored = stream.find(solid, lastShade);
  if (restored == std::string::npos) Finding("the watermark's shade left as pattern 1");
  if (stream.compare(restored + solid.size() + 20, select.size(), select) != 0) {
    Finding("the solid pattern restored but not selected");
  }
}

// The page's bytes end with the form feed, read in PCL: no label or vector state swallowed it.
void CheckEndsInPcl(const std::string& stream) {
  const dump::DumpResult listing =
      dump::DumpStream(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
  if (!listing.complete) Finding(("the page end does not list: " + listing.fault).c_str());
  if (listing.lines.empty() || listing.lines.back().compare(0, 8, "CTRL  FF") != 0) {
    Finding("the page does not end with a form feed in PCL");
  }
}

void Run(const std::uint8_t* data, size_t size) {
  InputReader reader(data, size);
  const std::uint8_t flags = reader.Byte();

  const bool monochrome = (flags & 64) != 0;

  FuzzDevice device;
  CurrentEnvironment().system.SetFont("Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  CurrentEnvironment().system.SetFont(
      "Serif", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf");
  device.job().devmode.publicDevmode.dmDuplex = DMDUP_SIMPLEX;
  device.Create(monochrome ? kColorModeMonochrome : kColorModeColour);
  if (!device.Enable()) return;
  RenderPdev* pdev = PdevOf(device.devobj());
  void* devmode = device.device().privateDevmode().data();
  pdev->vectorEnabled = monochrome ? 0 : 1;
  pdev->jobDatatype = 1;
  SetDevmodeInt32<devmode::kPrintProcessorMode>(devmode, (flags & 2) != 0 ? 3 : 2);
  SetDevmodeInt32<devmode::kWatermarkEnabled>(devmode, flags & 1);
  SetDevmodeInt32<devmode::kPagesPerSheetIndex>(devmode, (flags >> 2) & 15);

  for (int calls = 0; calls < 16; ++calls) {
    const std::uint8_t which = reader.Byte();
    if (which == 0) break;  // also the input's end
    const ULONG escape = kEscapes[(which - 1) % kEscapes.size()];
    const std::uint8_t buffers = reader.Byte();
    const size_t outputSize = reader.Byte() | reader.Byte() << 8;
    const size_t inputSize = reader.Byte() | reader.Byte() << 8;
    std::vector<std::uint8_t> input;
    for (size_t i = 0; i < inputSize; ++i) input.push_back(reader.Byte());
    // Buffers of exactly the sizes the caller gives, so that a read or write past them shows.
    std::vector<std::uint8_t> output(outputSize, 0xAB);
    const bool noInput = (buffers & 1) != 0;
    const bool withOutput = (buffers & 2) != 0;
    Escape(device.device().surface(), escape, noInput ? 0 : static_cast<ULONG>(input.size()),
           noInput ? nullptr : input.data(), withOutput ? static_cast<ULONG>(output.size()) : 0,
           withOutput ? output.data() : nullptr);
  }
  ReadWatermark(reader, devmode);
  device.device().spool().Clear();
  SendPage(device.device().surface());
  const std::string stream = device.device().spool().Text();
  CheckEndsInPcl(stream);
  if (monochrome) CheckSolidPatternRestored(stream);
}

}  // namespace
}  // namespace vq::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
