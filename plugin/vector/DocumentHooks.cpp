#include "vector/DocumentHooks.h"

#include "frame/HostPassThrough.h"

namespace vq {

// Until the document and page work is in place every call goes to the host's own
// implementation.

ULONG DitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) noexcept {
  return PassToHost<kHookDitherColor, PFN_DrvDitherColor>(
      static_cast<const DEVOBJ*>(dhpdev), DCR_SOLID, dhpdev, iMode, rgb, pul);
}

BOOL StartPage(SURFOBJ* pso) noexcept {
  return PassToHost<kHookStartPage, PFN_DrvStartPage>(DevobjOf(pso), FALSE, pso);
}

BOOL SendPage(SURFOBJ* pso) noexcept {
  return PassToHost<kHookSendPage, PFN_DrvSendPage>(DevobjOf(pso), FALSE, pso);
}

ULONG Escape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) noexcept {
  return PassToHost<kHookEscape, PFN_DrvEscape>(DevobjOf(pso), ULONG{0}, pso, iEsc, cjIn, pvIn,
                                                cjOut, pvOut);
}

BOOL StartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) noexcept {
  return PassToHost<kHookStartDoc, PFN_DrvStartDoc>(DevobjOf(pso), FALSE, pso, pwszDocName,
                                                    dwJobId);
}

BOOL EndDoc(SURFOBJ* pso, FLONG fl) noexcept {
  return PassToHost<kHookEndDoc, PFN_DrvEndDoc>(DevobjOf(pso), FALSE, pso, fl);
}

BOOL NextBand(SURFOBJ* pso, POINTL* pptl) noexcept {
  return PassToHost<kHookNextBand, PFN_DrvNextBand>(DevobjOf(pso), FALSE, pso, pptl);
}

BOOL StartBanding(SURFOBJ* pso, POINTL* pptl) noexcept {
  return PassToHost<kHookStartBanding, PFN_DrvStartBanding>(DevobjOf(pso), FALSE, pso, pptl);
}

}  // namespace vq
