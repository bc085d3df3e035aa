#include "devicecmd/FontSelection.h"

namespace vq {

HRESULT SendFontCmd(PDEVOBJ, PUNIFONTOBJ, PFINVOCATION) noexcept { return E_FAIL; }

}  // namespace vq
