// The TrueType soft-font download of a large font into a memory sink: the font header with
// its global data, then the first n glyphs as characters. The time should grow with the bytes
// sent and stay within a small factor of copying them; vs_memcpy is the download's time over
// that of a memcpy of as many bytes of the font image, both measured in this run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "BenchDevice.h"
#include "core/RenderPdev.h"
#include "fonts/SoftFont.h"
#include "fonts/TrueTypeTables.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes& Font() {
  static const Bytes font = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return font;
}

// The bytes sent, kept in memory as a printer's input buffer would hold them.
Bytes& Sink() {
  bench::Spool().keep = true;
  return bench::Spool().bytes;
}

struct Device : bench::BenchDevice {
  Device() : bench::BenchDevice(false) {}
};

// One download of the header and the first `glyphs` characters; the bytes sent.
std::size_t Download(Device& device, vq::FontImage image, const vq::SoftFontState& state,
                     std::uint32_t glyphs) {
  Sink().clear();
  vq::DownloadTrueTypeFont(&device.devobj, u"DejaVu", image, state);
  for (std::uint32_t g = 0; g < glyphs; ++g) {
    vq::DownloadTrueTypeCharacter(&device.devobj, image, static_cast<std::int32_t>(g & 0xFF), g);
  }
  return Sink().size();
}

// Seconds for one memcpy of `bytes` bytes of the font image, the best of many.
double MemcpySeconds(std::size_t bytes) {
  const Bytes& font = Font();
  bytes = std::min(bytes, font.size());
  Bytes target(bytes);
  double best = 1e9;
  for (int round = 0; round < 200; ++round) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(target.data(), font.data(), bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

void BM_TrueTypeDownload(benchmark::State& state) {
  const Bytes& font = Font();
  if (font.empty()) {
    state.SkipWithError("DejaVuSans.ttf is not installed");
    return;
  }
  const vq::FontImage image{font.data(), font.size()};
  vq::SoftFontState fontState{};
  fontState.glyphCount = std::min<std::uint32_t>(vq::CountGlyphs(image), 255);
  fontState.weight = 400;
  fontState.fontIdBase = 16385;
  const auto glyphs =
      std::min<std::uint32_t>(static_cast<std::uint32_t>(state.range(0)), vq::CountGlyphs(image));
  Device device;
  Sink().reserve(font.size() * 2);
  std::size_t sent = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    sent = Download(device, image, fontState, glyphs);
    benchmark::DoNotOptimize(Sink().data());
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sent));
  state.counters["glyphs"] = glyphs;
  state.counters["bytes_sent"] = static_cast<double>(sent);
  state.counters["vs_memcpy"] =
      took.count() / static_cast<double>(state.iterations()) / MemcpySeconds(sent);
}
BENCHMARK(BM_TrueTypeDownload)->Arg(750)->Arg(1500)->Arg(3000)->Arg(6000);

void BM_MemcpyFontImage(benchmark::State& state) {
  const Bytes& font = Font();
  const auto bytes = std::min<std::size_t>(static_cast<std::size_t>(state.range(0)), font.size());
  Bytes target(bytes);
  for (auto _ : state) {
    std::memcpy(target.data(), font.data(), bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyFontImage)->Arg(1 << 16)->Arg(1 << 18)->Arg(750000);

}  // namespace
