// The input buffers of the escapes a colour vector page answers (QUERYESCSUPPORT, PASSTHROUGH,
// DRAWPATTERNRECT and the private records of the settings user interface and the print
// processor), then the sheet's watermarks as a stored layout leaves them to draw.
//
// Input: a byte of flags (bit 0: watermarks on, bit 1: the driver's own print processor, bits
// 2-5: the pages per sheet), then escapes, each a byte choosing it, a byte of buffer flags
// (bit 0: no input buffer, bit 1: an output buffer), two bytes of output size and two of input
// size before the input bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzDevice.h"
#include "core/RenderPdev.h"
#include "ddi/escapes.h"
#include "vector/DocumentHooks.h"

namespace vq::fuzz {
namespace {

constexpr std::array<ULONG, 9> kEscapes = {
    QUERYESCSUPPORT,         PASSTHROUGH,       DRAWPATTERNRECT,
    kEscapeSettingsSnapshot, kEscapeGeometry,   kEscapeManualDuplex,
    kEscapeWatermarkLayout,  kEscapeJobStorage, GETTECHNOLOGY,
};

// Stands in for the drawing itself (the soft fonts have targets of their own): the sheet's
// records are read as the drawers would find them.
void Visit(PDEVOBJ, RenderPdev* pdev, const void*, int page) {
  if (page < 0 || page >= kLogicalPageRecordCount) Finding("watermark page beyond the records");
  volatile std::int32_t number = pdev->logicalPageRecords[page].pageNumber;
  (void)number;
}

void Run(const std::uint8_t* data, size_t size) {
  InputReader reader(data, size);
  const std::uint8_t flags = reader.Byte();

  FuzzDevice device;
  device.job().devmode.publicDevmode.dmDuplex = DMDUP_SIMPLEX;
  device.Create(kColorModeColour);
  if (!device.Enable()) return;
  RenderPdev* pdev = PdevOf(device.devobj());
  void* devmode = device.device().privateDevmode().data();
  pdev->vectorEnabled = 1;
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
  DrawSheetWatermarks(device.devobj(), kLogicalPageRecordCount + 1, {Visit, Visit});
}

}  // namespace
}  // namespace vq::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
