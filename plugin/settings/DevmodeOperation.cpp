#include "settings/DevmodeOperation.h"

namespace vq {

// Not yet offered: the host then works with a zero-filled record of its own.
bool RunDevmodeOperation(DWORD, POEMDMPARAM) noexcept { return false; }

}  // namespace vq
