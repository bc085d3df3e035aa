#include "devicecmd/HalftonePattern.h"

namespace vq {

HRESULT HalftonePattern(IPrintOemDriverUni*, PDEVOBJ, PBYTE, DWORD, DWORD, DWORD) noexcept {
  return E_FAIL;
}

}  // namespace vq
