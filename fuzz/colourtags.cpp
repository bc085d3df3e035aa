// The colour-tag block of the printer description's custom data, read when a colour device
// context is enabled and sent for each kind of object.
//
// Input: the selected options as "feature=option" lines up to the first NUL byte, then the
// custom data.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzDevice.h"
#include "devicecmd/ColourTags.h"

namespace vq::fuzz {
namespace {

void Run(const std::uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  FuzzDevice device;
  host::PrinterDescription& description = device.job().description;
  std::istringstream lines(input.substr(0, split));
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
      description.features[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  description.customData = split == std::string::npos ? "" : input.substr(split + 1);

  device.Create(kColorModeColour);
  if (!device.Enable()) return;
  for (PCWSTR objectType : {u"Text", u"Graphics", u"Photos", u"Text"}) {
    SendColourTags(device.devobj(), objectType);
  }
}

}  // namespace
}  // namespace vq::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
