// The host's rendering of an A4 page at 600 dpi: filled and stroked shapes on a monochrome page
// (two counts, to show time linear in the shapes) and a full-page 24-bit image on a monochrome
// and on a colour page, each rendered and sent as raster; against a memcpy of the page's grey
// bytes and, for the image, the plug-in's own DrvCopyBits of the same image on a colour vector
// page, both measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "PluginPage.h"
#include "ddi/builders.h"
#include "render/Drawing.h"
#include "render/RasterSender.h"
#include "vector/BitmapHooks.h"

namespace {

using namespace vq::host::render;

constexpr LONG kWidth = 4960, kHeight = 7016;  // A4 at 600 dpi

std::unique_ptr<PageSurface> A4(bool colour = false) {
  std::string error;
  return PageSurface::Create({kWidth, kHeight, 600, colour, 1}, &error);
}

// Seconds of one memcpy of the page's grey bytes, timed here so that each benchmark reports
// its ratio to it from the same run.
double PageMemcpySeconds() {
  static const double seconds = [] {
    std::vector<BYTE> from(static_cast<size_t>(kWidth) * kHeight, 0x80), to(from.size());
    constexpr int kRounds = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      std::memcpy(to.data(), from.data(), from.size());
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           kRounds;
  }();
  return seconds;
}

// The time of each iteration as a multiple of the page memcpy.
template <class Body>
void Timed(benchmark::State& state, Body body) {
  std::chrono::duration<double> took{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    took += std::chrono::steady_clock::now() - start;
  }
  state.counters["vs_memcpy"] =
      took.count() / static_cast<double>(state.iterations()) / PageMemcpySeconds();
}

void BM_PageMemcpy(benchmark::State& state) {
  std::vector<BYTE> from(static_cast<size_t>(kWidth) * kHeight, 0x80), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
}
BENCHMARK(BM_PageMemcpy)->Unit(benchmark::kMillisecond);

// Rectangles of 20 to 120 pixels, filled in grey and outlined with a 3-pixel pen.
void BM_ShapesRenderAndSend(benchmark::State& state) {
  const int shapes = static_cast<int>(state.range(0));
  std::mt19937 random(7);
  std::vector<vq::Path> paths;
  for (int i = 0; i < shapes; ++i) {
    const double x = random() % (kWidth - 150), y = random() % (kHeight - 150);
    const double w = 20 + random() % 100, h = 20 + random() % 100;
    vq::PathBuilder b;
    b.MoveTo({vq::ToFix(x), vq::ToFix(y)});
    b.LineTo({vq::ToFix(x + w), vq::ToFix(y)});
    b.LineTo({vq::ToFix(x + w), vq::ToFix(y + h)});
    b.LineTo({vq::ToFix(x), vq::ToFix(y + h)});
    b.CloseFigure();
    paths.push_back(b.Build());
  }
  vq::Brush fill = vq::MakeSolidBrush(0xA0A0A0);
  vq::Brush pen = vq::MakeSolidBrush(0);
  auto line = vq::MakeGeometricLine(3, JOIN_MITER, ENDCAP_BUTT, 10);
  auto surface = A4();
  size_t sent = 0;
  Timed(state, [&] {
    surface->StartBand(0);
    for (auto& path : paths) {
      StrokeAndFillPath(*surface, path, nullptr, nullptr, pen, line.get(), fill, nullptr, 0x0D0D,
                        FP_ALTERNATEMODE);
    }
    sent = EncodeRaster(*surface, surface->TakeDrawnArea(), {}).size();
    benchmark::DoNotOptimize(sent);
  });
  state.counters["shapes"] = shapes;
  state.counters["sentMiB"] = static_cast<double>(sent) / (1 << 20);
}
BENCHMARK(BM_ShapesRenderAndSend)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A photographic 24-bit image covering the page, drawn by the host on a monochrome (0) or a
// colour (1) page; each iteration also sends the same image through the plug-in's DrvCopyBits
// on a colour vector page, and `vs_plugin` is the host's time over the plug-in's.
void BM_FullPageImageRenderAndSend(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::mt19937 random(11);
  std::vector<std::vector<BYTE>> rows(kHeight, std::vector<BYTE>(static_cast<size_t>(kWidth) * 3));
  for (LONG y = 0; y < kHeight; ++y) {
    for (LONG x = 0; x < kWidth; ++x) {
      // Smooth tones with a little noise, as a scanned photograph has.
      const BYTE v = static_cast<BYTE>((x / 20 + y / 30 + (random() & 7)) & 0xFF);
      rows[y][3 * x] = v;
      rows[y][3 * x + 1] = static_cast<BYTE>(v / 2);
      rows[y][3 * x + 2] = static_cast<BYTE>(255 - v);
    }
  }
  vq::Surface image = vq::MakeBitmap(kWidth, kHeight, BMF_24BPP, rows, true);
  vq::Xlate xlate = vq::MakeXlateForBitmap(image);
  auto surface = A4(state.range(0) != 0);
  bench::PluginPage plugin;
  if (!image || surface == nullptr || !plugin.ready()) {
    state.SkipWithError("no page");
    return;
  }
  RECTL target{0, 0, kWidth, kHeight};
  POINTL from{0, 0};
  std::chrono::duration<double> host{0}, own{0};
  size_t sent = 0, pluginSent = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    surface->StartBand(0);
    CopyBits(*surface, image, nullptr, xlate, &target, &from);
    sent = EncodeRaster(*surface, surface->TakeDrawnArea(), {}).size();
    benchmark::DoNotOptimize(sent);
    const auto middle = Clock::now();
    plugin.spool().Clear();
    if (!vq::CopyBits(plugin.surface(), image, nullptr, xlate, &target, &from)) {
      state.SkipWithError("the plug-in's CopyBits failed");
      return;
    }
    pluginSent = plugin.spool().bytes().size();
    host += middle - start;
    own += Clock::now() - middle;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["vs_memcpy"] = host.count() / iterations / PageMemcpySeconds();
  state.counters["vs_plugin"] = own.count() > 0 ? host.count() / own.count() : 0;
  state.counters["host_ms"] = host.count() * 1000 / iterations;
  state.counters["plugin_ms"] = own.count() * 1000 / iterations;
  state.counters["sentMiB"] = static_cast<double>(sent) / (1 << 20);
  state.counters["pluginSentMiB"] = static_cast<double>(pluginSent) / (1 << 20);
}
BENCHMARK(BM_FullPageImageRenderAndSend)
    ->ArgName("colour")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
