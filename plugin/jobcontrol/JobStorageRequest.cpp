#include "jobcontrol/JobStorageRequest.h"

namespace vq {

// Until job storage is in place the request leaves the record as the caller filled it.
ULONG RequestJobStorage(BYTE*, RenderPdev*, void*, HANDLE) noexcept { return 1; }

}  // namespace vq
