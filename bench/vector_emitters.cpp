// A long run of drawing calls with unchanged attributes must cost no printer bytes and no
// allocations: every stateful emitter answers from its remembered value. The run is compared
// with a trivial loop of as many calls, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "BenchDevice.h"
#include "core/RenderPdev.h"
#include "devicecmd/ColourControl.h"
#include "vector/VectorState.h"

namespace {

std::uint64_t allocations = 0;

using Device = bench::BenchDevice;

constexpr RECTL kWindow{100, 200, 400, 300};
constexpr int kCallsPerRun = 12;

// One drawing call's worth of attributes, every one of them the value already sent.
bool UnchangedAttributes(PDEVOBJ d) {
  bool ok = vq::SetRopFromMix(d, 13);
  ok &= vq::SetInputWindow(d, &kWindow, false);
  ok &= vq::SetPenWidth(d, 3.0f, false);
  ok &= vq::SetUserLineType(d, 24.0f, false);
  ok &= vq::SetLineJoin(d, 1, false);
  ok &= vq::SetLineCap(d, 1, false);
  ok &= vq::SetMiterLimit(d, 10.0f, false);
  ok &= vq::SetPenCount(d, 12, false);
  ok &= vq::SetFillType(d, 10, 50, false);
  ok &= vq::SetPixelPlacement(d, 1, false);
  ok &= vq::SetTransparency(d, 0, 1, 0);
  ok &= vq::SetRopFromRop4(d, 0xF0F0);
  return ok;
}

// The least a cache check can cost: one call that compares and answers.
[[gnu::noinline]] bool Unchanged(std::int32_t* remembered, std::int32_t value) {
  return *remembered == value;
}

bool TrivialRun(std::int32_t* remembered) {
  bool ok = true;
  for (int i = 0; i < kCallsPerRun; ++i) ok &= Unchanged(remembered, 7);
  return ok;
}

template <typename Run>
double SecondsFor(int runs, Run run) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) benchmark::DoNotOptimize(run());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_UnchangedEmitters(benchmark::State& state) {
  Device device;
  PDEVOBJ d = &device.devobj;
  UnchangedAttributes(d);  // sends each value once
  for (auto _ : state) benchmark::DoNotOptimize(UnchangedAttributes(d));

  // Counted around the emitters alone: the benchmark's own loop allocates for its bookkeeping.
  constexpr int kRuns = 1000000;
  std::int32_t remembered = 7;
  const double trivial = SecondsFor(kRuns, [&] { return TrivialRun(&remembered); });
  bench::Spool().bytesWritten = 0;
  allocations = 0;
  const double emitters = SecondsFor(kRuns, [&] { return UnchangedAttributes(d); });
  // Read before the counters' own map allocates.
  const auto written = static_cast<double>(bench::Spool().bytesWritten);
  const auto allocated = static_cast<double>(allocations);
  state.counters["bytes_written"] = written;
  state.counters["allocations"] = allocated;
  state.counters["time_vs_trivial_loop"] = trivial > 0 ? emitters / trivial : 0;
}
BENCHMARK(BM_UnchangedEmitters);

}  // namespace

// Every allocation of the process is counted.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size != 0 ? size : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t alignment) {
  ++allocations;
  const auto align = static_cast<std::size_t>(alignment);
  if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
