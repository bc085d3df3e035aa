#include "devicecmd/PageStartCommand.h"

#include <array>

#include "core/HostServices.h"
#include "core/PclOutput.h"

namespace vq {
namespace {

// The driver-configuration command with its six data bytes: function 6, device 0x82, two
// reserved bytes and the page-mode byte.
constexpr std::array<unsigned char, 10> kPageStartCommand = {0x1b, '*',  'o',  '5',  'W',
                                                             0x06, 0x82, 0x00, 0x00, 0x00};
static_assert(kPageStartCommand.size() == 10);
constexpr size_t kPageModeByte = 9;

}  // namespace

bool SendPageStartCommand(RenderPdev* pdev, PDEVOBJ devobj) noexcept {
  if (pdev == nullptr || devobj == nullptr) return false;
  std::array<unsigned char, kPageStartCommand.size()> command = kPageStartCommand;
  command[kPageModeByte] = pdev->pageModeFlag != 0 ? 0x01 : 0x00;
  // The command is PCL; the printer must not be left reading VQ-GL/2.
  if (!EndVectorMode(devobj)) return false;
  const DWORD written =
      WriteSpoolViaProcs(devobj, command.data(), static_cast<DWORD>(command.size()));
  return written == command.size();
}

}  // namespace vq
