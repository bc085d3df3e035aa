// Row compression of a page-wide 24-bit image through the stretched path's chooser, against a
// plain copy of the same bytes measured in the same run: photographic content (smooth with
// noise, few runs, rows close to their neighbours) and office content (flat areas with
// text-like edges).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "raster/RowCompression.h"

namespace {

constexpr std::int32_t kWidth = 4960;  // A4 at 600 dpi
constexpr std::int32_t kRowBytes = kWidth * 3;
constexpr int kRows = 64;

std::vector<std::uint8_t> Photographic() {
  std::mt19937 random(1);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(kRowBytes) * kRows);
  for (int r = 0; r < kRows; ++r) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int smooth = (x / 7 + r * 3 + c * 40) % 256;
        const int noise = static_cast<int>(random() % 9) - 4;
        image[static_cast<std::size_t>(r) * kRowBytes + x * 3 + c] =
            static_cast<std::uint8_t>(std::clamp(smooth + noise, 0, 255));
      }
    }
  }
  return image;
}

std::vector<std::uint8_t> Office() {
  std::vector<std::uint8_t> image(static_cast<std::size_t>(kRowBytes) * kRows, 0xFF);
  for (int r = 0; r < kRows; ++r) {
    std::uint8_t* row = image.data() + static_cast<std::size_t>(r) * kRowBytes;
    // A coloured header band, then lines of "text": short dark strokes on white.
    if (r < 12) {
      for (std::int32_t x = 0; x < kWidth; ++x) {
        row[x * 3] = 0x20, row[x * 3 + 1] = 0x40, row[x * 3 + 2] = 0x90;
      }
      continue;
    }
    if (r % 16 < 10) {
      for (std::int32_t x = 300; x < kWidth - 300; ++x) {
        if ((x * 7 + r * 13) % 23 < 3) std::memset(row + x * 3, 0x10, 3);
      }
    }
  }
  return image;
}

// One plain copy of every row of the image; what compression is compared with.
void CopyRows(const std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& target) {
  for (int r = 0; r < kRows; ++r) {
    std::memcpy(target.data(), image.data() + static_cast<std::size_t>(r) * kRowBytes, kRowBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}

// Reports MB/s in (bytes_per_second), the bytes out per image, and the time of one compression
// over the time of one plain copy of the same rows, both measured here.
void Compress(benchmark::State& state, const std::vector<std::uint8_t>& image) {
  using Clock = std::chrono::steady_clock;
  vq::CompressionRecord record;
  if (!record.Setup(kRowBytes)) {
    state.SkipWithError("no memory");
    return;
  }
  std::int64_t out = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    for (int r = 0; r < kRows; ++r) {
      vq::CompressRow(image.data() + static_cast<std::size_t>(r) * kRowBytes, kRowBytes, record);
      out += record.length();
    }
    benchmark::DoNotOptimize(record.output());
  }
  const double compressSeconds = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<std::uint8_t> target(kRowBytes);
  const Clock::time_point copyStart = Clock::now();
  for (std::int64_t i = 0; i < state.iterations(); ++i) CopyRows(image, target);
  const double copySeconds = std::chrono::duration<double>(Clock::now() - copyStart).count();

  const auto iterations = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
  state.counters["bytes_out"] = static_cast<double>(out) / iterations;
  state.counters["out_per_in"] =
      static_cast<double>(out) / iterations / static_cast<double>(image.size());
  state.counters["times_memcpy"] = copySeconds > 0 ? compressSeconds / copySeconds : 0;
}

const std::vector<std::uint8_t>& PhotoImage() {
  static const auto image = Photographic();
  return image;
}
const std::vector<std::uint8_t>& OfficeImage() {
  static const auto image = Office();
  return image;
}

void BM_CompressPhotographic(benchmark::State& state) { Compress(state, PhotoImage()); }
void BM_CompressOffice(benchmark::State& state) { Compress(state, OfficeImage()); }

BENCHMARK(BM_CompressPhotographic);
BENCHMARK(BM_CompressOffice);

}  // namespace
