// Path conversion: a stroked and a filled path of a million points, each against a plain loop
// over the same points measured in the same run; and a stroked path under complex clips of two
// sizes, whose time per clip rectangle stays the same (linear in the rectangles) while the
// memory it holds stays one copy of the path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "BenchDevice.h"
#include "core/RenderPdev.h"
#include "ddi/builders.h"
#include "devicecmd/ColourControl.h"
#include "environment.h"
#include "vector/PathWriter.h"

namespace {

size_t peakHeapBlocks = 0;

// Counts the bytes, and notes the most heap blocks held while the conversion writes.
DWORD CountingWrite(PDEVOBJ devobj, PVOID data, DWORD size) {
  peakHeapBlocks = std::max(peakHeapBlocks, vq::LiveHeapBlocks());
  return bench::SpoolWrite(devobj, data, size);
}

// At 600 dpi on a vector page, with the ROP already sent.
struct Device : bench::BenchDevice {
  Device() {
    procs.DrvWriteSpoolBuf = CountingWrite;
    pdev.currentRop = 240;
  }
};

std::vector<POINTFIX> Points(int count) {
  std::vector<POINTFIX> points;
  points.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    points.push_back({vq::ToFix((i * 37) % 4961 + 0.5), vq::ToFix((i * 91) % 7016 + 3.25)});
  }
  return points;
}

// The least a conversion can cost: every point rounded and looked at once.
[[gnu::noinline]] std::int64_t PlainLoop(const std::vector<POINTFIX>& points) {
  std::int64_t sum = 0;
  for (const POINTFIX& p : points) sum += vq::RoundFix(p.x) + vq::RoundFix(p.y);
  return sum;
}

template <typename Run>
double SecondsFor(int runs, Run run) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) benchmark::DoNotOptimize(run());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

vq::PaintSpec Pen() {
  vq::PaintSpec pen;
  pen.kind = vq::kPaintSolid;
  pen.value = 2;
  return pen;
}

void ConvertMillionPoints(benchmark::State& state, bool filled) {
  constexpr int kPoints = 1000000;
  Device device;
  const std::vector<POINTFIX> points = Points(kPoints);
  vq::Path path = vq::MakePath({{PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, points}});
  const vq::PaintSpec pen = Pen();
  const auto convert = [&] {
    return vq::DrawPath(&device.devobj, path, filled ? nullptr : &pen, filled ? &pen : nullptr);
  };
  for (auto _ : state) benchmark::DoNotOptimize(convert());
  state.SetItemsProcessed(state.iterations() * kPoints);

  constexpr int kRuns = 5;
  const double plain = SecondsFor(kRuns, [&] { return PlainLoop(points); });
  const double converted = SecondsFor(kRuns, convert);
  state.counters["points_per_second"] = converted > 0 ? kRuns * kPoints / converted : 0;
  state.counters["time_vs_plain_loop"] = plain > 0 ? converted / plain : 0;
}

void BM_StrokedMillionPoints(benchmark::State& state) { ConvertMillionPoints(state, false); }
void BM_FilledMillionPoints(benchmark::State& state) { ConvertMillionPoints(state, true); }
BENCHMARK(BM_StrokedMillionPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilledMillionPoints)->Unit(benchmark::kMillisecond);

// A thousand-point stroke under a grid of state.range(0) clip rectangles.
void BM_StrokeUnderComplexClip(benchmark::State& state) {
  const auto rectangles = static_cast<LONG>(state.range(0));
  Device device;
  std::vector<RECTL> grid;
  for (LONG i = 0; i < rectangles; ++i) {
    const LONG x = (i % 100) * 40, y = (i / 100) * 40;
    grid.push_back({x, y, x + 30, y + 30});
  }
  vq::Clip clip = vq::MakeRegionClip(grid);
  vq::Path path = vq::MakePath({{PD_BEGINSUBPATH | PD_ENDSUBPATH, Points(1000)}});
  const vq::PaintSpec pen = Pen();
  device.pdev.vectorStateCaches.complexClip = clip;
  const size_t blocksBefore = vq::LiveHeapBlocks();
  peakHeapBlocks = blocksBefore;
  std::int64_t calls = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vq::DrawPath(&device.devobj, path, &pen, nullptr));
    ++calls;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["ns_per_clip_rectangle"] =
      calls > 0 ? seconds * 1e9 / static_cast<double>(calls * rectangles) : 0;
  // The copy of a one-record path is its node and its points, whatever the clip's size.
  state.counters["heap_blocks_held"] = static_cast<double>(peakHeapBlocks - blocksBefore);
}
BENCHMARK(BM_StrokeUnderComplexClip)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
