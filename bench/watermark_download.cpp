// The label watermark's first page: the screen font's file read from the font services, the
// whole TrueType font downloaded as a soft font with the text's characters, and the label, into
// a memory sink. The font image of about 700 KB dominates: the time should follow its size,
// whatever the watermark's point size, and stay within a small factor of copying the image;
// vs_memcpy is the drawing's time over that of a memcpy of the font image, both measured here.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/RenderPdev.h"
#include "environment.h"
#include "fonts/Watermarks.h"
#include "settings/RenderDevmode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr char kFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Bytes& Sink() {
  static Bytes sink;
  return sink;
}

DWORD WriteToSink(PDEVOBJ, PVOID bytes, DWORD count) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  Sink().insert(Sink().end(), p, p + count);
  return count;
}

struct Device {
  vq::RenderPdev pdev{};
  DRVPROCS procs{};
  DEVMODEW publicDevmode{};
  Bytes privateDevmode = Bytes(vq::kRenderDevmodeSize, 0);
  DEVOBJ devobj{};
  explicit Device(int points) {
    procs.DrvWriteSpoolBuf = WriteToSink;
    publicDevmode.dmPrintQuality = 600;
    publicDevmode.dmYResolution = 600;
    void* dm = privateDevmode.data();
    vq::SetDevmodeInt32<vq::devmode::kColorMode>(dm, vq::kColorModeMonochrome);
    vq::SetDevmodeInt32<vq::devmode::kWatermarkFontSize>(dm, points);
    vq::SetDevmodeInt32<vq::devmode::kScalePercent>(dm, 100);
    vq::SetDevmodeText16<vq::devmode::kWatermarkText, vq::devmode::kTextUnits>(dm, u"CONFIDENTIAL");
    vq::SetDevmodeText16<vq::devmode::kWatermarkFontName, vq::devmode::kTextUnits>(dm, u"Sans");
    pdev.sheetWidth = pdev.layoutWidth = 4800;
    pdev.sheetHeight = pdev.layoutHeight = 6600;
    pdev.logicalPageRecords[0] = {1, 0, 0, 4800, 6600, 1};
    devobj.pdevOEM = &pdev;
    devobj.pDrvProcs = &procs;
    devobj.pPublicDM = &publicDevmode;
    devobj.pOEMDM = privateDevmode.data();
  }
};

std::size_t FontBytes() {
  std::ifstream in(kFontPath, std::ios::binary | std::ios::ate);
  return static_cast<std::size_t>(in.tellg());
}

void BM_LabelWatermarkFirstPage(benchmark::State& state) {
  vq::CurrentEnvironment().system.SetFont("Sans", kFontPath);
  Device device(static_cast<int>(state.range(0)));
  const std::size_t fontBytes = FontBytes();
  Bytes from(fontBytes, 0x5A);
  Bytes to(fontBytes);
  double drawing = 0;
  double copying = 0;
  for (auto _ : state) {
    Sink().clear();
    device.pdev.watermarkSent = 0;
    auto start = std::chrono::steady_clock::now();
    vq::DrawLabelWatermark(&device.devobj, &device.pdev, device.devobj.pOEMDM, 0);
    auto middle = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), fontBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    auto end = std::chrono::steady_clock::now();
    drawing += std::chrono::duration<double>(middle - start).count();
    copying += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["font_bytes"] = static_cast<double>(fontBytes);
  state.counters["sent_bytes"] = static_cast<double>(Sink().size());
  state.counters["vs_memcpy"] = copying > 0 ? drawing / copying : 0;
}
BENCHMARK(BM_LabelWatermarkFirstPage)->Arg(20)->Arg(80)->Arg(320)->Unit(benchmark::kMicrosecond);

}  // namespace
