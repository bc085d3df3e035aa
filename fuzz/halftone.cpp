// The dither list of the printer description's custom data, read into the host's pattern
// buffer.
//
// Input: the pattern's width and height less one and the pattern count (a byte each), the
// public devmode's dither type (a byte), then the custom data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzDevice.h"

namespace vq::fuzz {
namespace {

void Run(const std::uint8_t* data, size_t size) {
  InputReader reader(data, size);
  const DWORD width = DWORD{reader.Byte()} + 1;
  const DWORD height = DWORD{reader.Byte()} + 1;
  const DWORD count = reader.Byte() % 9;
  const std::uint8_t ditherType = reader.Byte();
  FuzzDevice device;
  device.job().description.customData = reader.RestText();
  device.Create(kColorModeColour);
  device.device().publicDevmode().dmDitherType = ditherType;

  // The host's buffer holds `count` patterns, each row-padded to whole DWORDs as the host
  // sizes them.
  std::vector<BYTE> pattern(((width * height + 3) / 4) * 4 * count);
  BYTE none = 0;
  device.plugin()->HalftonePattern(device.devobj(), pattern.empty() ? &none : pattern.data(), width,
                                   height, count, 0, nullptr, 0);
}

}  // namespace
}  // namespace vq::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
