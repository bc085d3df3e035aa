// A CUPS raster stream as the filter reads it (ReadRasterPages): pages of bitmaps whose bits
// are as long as their rows say, or a fault, never a read outside the rows or the input.
//
// Input: a byte choosing the device's resolution, then the stream.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cups/RasterPages.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

}  // namespace

// libcups sizes a page's row buffers from its header before the reader can check the header:
// up to twice 4 GB, reserved but never touched, as a refused page reads no row into them. The
// limit on one allocation is raised past them; the limit on memory in use stays.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> arguments(*argv, *argv + *argc);
  static char limit[] = "-malloc_limit_mb=20000";
  arguments.insert(arguments.begin() + 1, limit);
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size()) - 1;
  *argv = arguments.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr std::array<LONG, 4> kResolutions = {600, 300, 1200, 150};
  // A small printable surface keeps a page's bitmaps small whatever size the header claims.
  vq::cups::PageGeometry geometry;
  geometry.resolution = kResolutions[data[0] % kResolutions.size()];
  geometry.width = 700;
  geometry.height = 500;
  geometry.offsetX = (data[0] >> 2) % 64;
  geometry.offsetY = (data[0] >> 4) % 64;
  const std::uint8_t* next = data + 1;
  const std::uint8_t* const end = data + size;
  const auto read = [&](unsigned char* buffer, size_t length) -> ssize_t {
    const size_t n = std::min(length, static_cast<size_t>(end - next));
    std::memcpy(buffer, next, n);
    next += n;
    return static_cast<ssize_t>(n);
  };
  const vq::cups::RasterPages pages = vq::cups::ReadRasterPages(read, geometry);
  for (const vq::host::Page& page : pages.pages) {
    for (const vq::host::PageCall& call : page.calls) {
      if (!call.draw.source) Finding("a bitmap call without its bitmap");
      const vq::host::ImageSpec& image = *call.draw.source;
      if (image.width <= 0 || image.height <= 0 || image.stride <= 0) Finding("an empty bitmap");
      if (image.bits.size() != static_cast<size_t>(image.stride) * image.height) {
        Finding("a bitmap's bits are not its rows");
      }
      if (call.draw.target.right <= call.draw.target.left ||
          call.draw.target.bottom <= call.draw.target.top) {
        Finding("a bitmap drawn nowhere");
      }
    }
  }
  return 0;
}
