#include "devicecmd/PageStartCommand.h"

namespace vq {

// Until the paper commands are in place nothing is sent.
bool SendPageStartCommand(RenderPdev*, PDEVOBJ) noexcept { return false; }

}  // namespace vq
