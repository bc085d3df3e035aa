// The XML configuration file of the driver directory: opened, its switches looked up and its
// paper margins read for margin emulation.
//
// Input: a byte of flags (bit 0: landscape, bits 1-2: the resolution), the paper's width and
// length in tenths of a millimetre (2 bytes each), then the file.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzDevice.h"
#include "settings/XmlConfig.h"

namespace vq::fuzz {
namespace {

namespace fs = std::filesystem;

// The driver directory of one input, holding its only file, removed when the input is done:
// libFuzzer ends its runs without the exit handlers, so nothing may wait for them.
class DriverFolder {
 public:
  DriverFolder() {
    std::string pattern = (fs::temp_directory_path() / "vq-fuzz-xml-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Finding("no temporary folder");
    path_ = pattern;
  }
  ~DriverFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  DriverFolder(const DriverFolder&) = delete;
  DriverFolder& operator=(const DriverFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void Run(const std::uint8_t* data, size_t size) {
  InputReader reader(data, size);
  const std::uint8_t flags = reader.Byte();
  DEVMODEW paper{};
  paper.dmSize = sizeof paper;
  paper.dmOrientation = (flags & 1) != 0 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  paper.dmPaperWidth = static_cast<short>(reader.Byte() | reader.Byte() << 8);
  paper.dmPaperLength = static_cast<short>(reader.Byte() | reader.Byte() << 8);
  constexpr std::array<ULONG, 4> kResolutions = {600, 300, 1200, 2400};
  const DriverFolder folder;
  {
    std::ofstream file(folder.path() / "margins.xml", std::ios::binary | std::ios::trunc);
    const std::string text = reader.RestText();
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

  FuzzDevice device;
  CurrentEnvironment().driver.filesFolder = folder.path().string();
  device.Create(kColorModeColour);
  if (!device.Enable()) return;

  {
    ConfigDocument document;
    OpenConfigDocument(document, u"C:\\VQ\\DRIVER\\margins.xml");
    for (PCWSTR caseName : {u"8.50X11.00", u"", static_cast<PCWSTR>(nullptr)}) {
      if (PWSTR found =
              LookupSwitchData(document, u"VQ_Emulate_Margins", u"Paper_Dimensions", caseName)) {
        LocalFree(found);
      }
    }
  }

  GDIINFO gdi{};
  gdi.ulLogPixelsX = gdi.ulLogPixelsY = kResolutions[(flags >> 1) & 3];
  gdi.szlPhysSize = {5100, 6600};
  constexpr POINTL kUntouched = {7, 7};
  gdi.ptlPhysOffset = kUntouched;
  if (!ReadXmlPaperMargins(device.devobj(), &paper, &gdi, u"margins.xml") &&
      (gdi.ptlPhysOffset.x != kUntouched.x || gdi.ptlPhysOffset.y != kUntouched.y)) {
    Finding("failed margin read changed the GDIINFO");
  }
}

}  // namespace
}  // namespace vq::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
