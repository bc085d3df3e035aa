#include "jobcontrol/ManualDuplexRequest.h"

namespace vq {

// Until manual duplex is in place the request changes nothing and shows no dialog.
bool RequestManualDuplex(const BYTE*, ULONG, RenderPdev*, void*, HANDLE) noexcept { return true; }

}  // namespace vq
