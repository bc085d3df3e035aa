// A full A4 page at 600 dpi in 24-bit colour (4960 x 7016) sent through DrvCopyBits on a colour
// vector page: every row converted for the printer, compressed and written to the host's spool
// stream, which is emptied after each page, so it only collects the bytes of one page. Reports
// MB/s in, the bytes out per page, and the time of one page over a plain copy of the page's
// rows measured in the same run: photographic content and office content.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "PluginPage.h"
#include "ddi/builders.h"
#include "vector/BitmapHooks.h"

namespace {

constexpr LONG kWidth = 4960;
constexpr LONG kHeight = 7016;
constexpr std::size_t kRowBytes = kWidth * 3;

using Rows = std::vector<std::vector<BYTE>>;

Rows Photographic() {
  std::mt19937 random(1);
  Rows rows(kHeight, std::vector<BYTE>(kRowBytes));
  for (LONG r = 0; r < kHeight; ++r) {
    for (LONG x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int smooth = (x / 7 + r / 5 + c * 40) % 256;
        const int noise = static_cast<int>(random() % 9) - 4;
        rows[r][x * 3 + c] = static_cast<BYTE>(std::clamp(smooth + noise, 0, 255));
      }
    }
  }
  return rows;
}

Rows Office() {
  Rows rows(kHeight, std::vector<BYTE>(kRowBytes, 0xFF));
  for (LONG r = 0; r < kHeight; ++r) {
    BYTE* row = rows[r].data();
    if (r < 400) {
      for (LONG x = 0; x < kWidth; ++x)
        row[x * 3] = 0x90, row[x * 3 + 1] = 0x40, row[x * 3 + 2] = 0x20;
    } else if (r % 100 < 60) {
      for (LONG x = 300; x < kWidth - 300; ++x) {
        if ((x * 7 + r * 13) % 23 < 3) std::memset(row + x * 3, 0x10, 3);
      }
    }
  }
  return rows;
}

void CopyPage(const SURFOBJ* image, std::vector<BYTE>& target) {
  for (LONG r = 0; r < kHeight; ++r) {
    std::memcpy(target.data(),
                static_cast<const BYTE*>(image->pvScan0) + std::int64_t{r} * image->lDelta,
                kRowBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}

// A rectangle clip sends the page through the unscaled raster sender instead of the scaled one.
void Send(benchmark::State& state, const Rows& rows, bool clipped = false) {
  using Clock = std::chrono::steady_clock;
  bench::PluginPage page;
  vq::Surface image = vq::MakeBitmap(kWidth, kHeight, BMF_24BPP, rows, true);
  vq::Xlate xlate = vq::MakeXlateForBitmap(image);
  if (!page.ready() || !image) {
    state.SkipWithError("no page");
    return;
  }
  RECTL target{0, 0, kWidth, kHeight};
  POINTL from{0, 0};
  vq::Clip clip = vq::MakeRectClip(RECTL{0, 0, kWidth, kHeight - 1});
  double out = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    page.spool().Clear();
    if (!vq::CopyBits(page.surface(), image, clipped ? clip.get() : nullptr, xlate, &target,
                      &from)) {
      state.SkipWithError("CopyBits failed");
      return;
    }
    out += static_cast<double>(page.spool().bytes().size());
  }
  const double sendSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<BYTE> copy(kRowBytes);
  const Clock::time_point copyStart = Clock::now();
  for (std::int64_t i = 0; i < state.iterations(); ++i) CopyPage(image, copy);
  const double copySeconds = std::chrono::duration<double>(Clock::now() - copyStart).count();

  const auto iterations = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  const auto pageBytes = static_cast<std::int64_t>(kRowBytes) * kHeight;
  state.SetBytesProcessed(state.iterations() * pageBytes);
  state.counters["bytes_out"] = out / iterations;
  state.counters["out_per_in"] = out / iterations / static_cast<double>(pageBytes);
  state.counters["times_memcpy"] = copySeconds > 0 ? sendSeconds / copySeconds : 0;
}

void BM_SendPhotographicPage(benchmark::State& state) { Send(state, Photographic()); }
void BM_SendOfficePage(benchmark::State& state) { Send(state, Office()); }
void BM_SendPhotographicPageClipped(benchmark::State& state) { Send(state, Photographic(), true); }
void BM_SendOfficePageClipped(benchmark::State& state) { Send(state, Office(), true); }

BENCHMARK(BM_SendPhotographicPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SendOfficePage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SendPhotographicPageClipped)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SendOfficePageClipped)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
