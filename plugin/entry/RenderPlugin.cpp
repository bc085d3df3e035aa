/*
 * Implements the IPrintOemUni object through which the printer driver host drives the plug-in. The
 * working calls check or repack their arguments and pass the job to free functions for settings,
 * PDEVs, commands, halftones and text, while the remaining drawing and font callbacks answer
 * E_NOTIMPL. PublishDriverInterface stores the host's service interface, EnablePDEV and
 * HalftonePattern hand it on, and DisableDriver or the destructor gives it back. DriverDMS answers
 * from the RenderPdev record found for the device, so it fails where there is none.
 */
#include "entry/RenderPlugin.h"

#include <cstring>

#include "core/CallScope.h"
#include "core/PluginIdentity.h"
#include "devicecmd/FontSelection.h"
#include "devicecmd/HalftonePattern.h"
#include "entry/ComServer.h"
#include "entry/CommandDispatcher.h"
#include "entry/HookTable.h"
#include "entry/PdevLifecycle.h"
#include "settings/DevmodeOperation.h"
#include "vector/TextHooks.h"
#include "win32/interlocked.h"

namespace vq {
namespace {

// The methods the plug-in implements, by their exact names; the host asks before it calls.
constexpr const char* kImplementedMethods[] = {
    "GetInfo",         "DevMode",         "EnableDriver", "DisableDriver",
    "EnablePDEV",      "DisablePDEV",     "ResetPDEV",    "DriverDMS",
    "CommandCallback", "HalftonePattern", "SendFontCmd",  "TextOutAsBitmap",
};

// Folds a helper's yes or no into an HRESULT; the reason for a failure is not carried, the host
// sees plain E_FAIL.
HRESULT Result(bool succeeded) { return succeeded ? S_OK : E_FAIL; }

}  // namespace

// Each object counts once in the shared liveObjectCount from here until the end of its destructor,
// which lowers it last, after the services reference is gone.
RenderPlugin::RenderPlugin() noexcept { InterlockedIncrement(&liveObjectCount); }

RenderPlugin::~RenderPlugin() {
  if (driverServices_ != nullptr) driverServices_->Release();
  InterlockedDecrement(&liveObjectCount);
}

HRESULT RenderPlugin::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemUni)) {
    *ppv = static_cast<IPrintOemUni*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG RenderPlugin::AddRef() noexcept {
  return static_cast<ULONG>(InterlockedIncrement(&referenceCount_));
}

ULONG RenderPlugin::Release() noexcept {
  // The new count is kept in a local because the member no longer exists once the object has
  // deleted itself.
  const LONG left = InterlockedDecrement(&referenceCount_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// Answers one DWORD picked by dwMode. The needed size is stored before cbSize is compared, so a
// caller that passes 8 fails but learns that 4 is wanted; the match must be exact, and a larger
// buffer is refused too. An unknown mode leaves both outputs untouched.
HRESULT RenderPlugin::GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize,
                              PDWORD pcbNeeded) noexcept {
  CallScope scope;
  if (pBuffer == nullptr || pcbNeeded == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return E_FAIL;
  }
  DWORD value = 0;
  switch (dwMode) {
    case OEMGI_GETSIGNATURE:
      value = kPluginSignature;
      break;
    case OEMGI_GETINTERFACEVERSION:
      value = PRINTER_OEMINTF_VERSION;
      break;
    case OEMGI_GETVERSION:
      value = kPluginVersion;
      break;
    default:
      return E_FAIL;
  }
  *pcbNeeded = sizeof value;
  if (cbSize != sizeof value) return E_FAIL;
  std::memcpy(pBuffer, &value, sizeof value);
  return S_OK;
}

HRESULT RenderPlugin::DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) noexcept {
  CallScope scope;
  return Result(RunDevmodeOperation(dwMode, pOemDMParam));
}

// The smallest record the host may hand over is the whole DRVENABLEDATA that is written: 12
// bytes in a 32-bit build, 16 in a 64-bit one, where a 12-byte record would be overrun.
constexpr DWORD kEnableDataSize = sizeof(DRVENABLEDATA);
// Bites in 32-bit builds alone: with 8-byte pointers the first operand is already true, and the
// size is allowed to differ from the minimum.
static_assert(sizeof(void*) != 4 || kEnableDataSize == DRVENABLEDATA_MIN_SIZE);

HRESULT RenderPlugin::EnableDriver(DWORD DriverVersion, DWORD cbSize,
                                   DRVENABLEDATA* pded) noexcept {
  // The version must match exactly, while a record larger than needed is accepted. Nothing is
  // written to it on failure.
  if (DriverVersion != PRINTER_OEMINTF_VERSION || cbSize < kEnableDataSize || pded == nullptr) {
    return E_FAIL;
  }
  pded->iDriverVersion = PRINTER_OEMINTF_VERSION;
  pded->c = kHookCount;
  // The host reads the table and never writes it.
  pded->pdrvfn = const_cast<DRVFN*>(hookTable);
  return S_OK;
}

HRESULT RenderPlugin::DisableDriver() noexcept {
  // Clearing the pointer keeps the destructor from releasing the same reference again, and lets a
  // later PublishDriverInterface store a new one.
  if (driverServices_ != nullptr) {
    driverServices_->Release();
    driverServices_ = nullptr;
  }
  return S_OK;
}

HRESULT RenderPlugin::EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns,
                                 HSURF* phsurfPatterns, ULONG cjGdiInfo, GDIINFO* pGdiInfo,
                                 ULONG cjDevInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded,
                                 PDEVOEM* pDevOem) noexcept {
  // The services pointer goes along as it stands, null if nothing has been published. On failure
  // the null result is still stored in pDevOem, so the host is not left with a stale pointer.
  RenderPdev* pdev = EnablePdev(pdevobj, driverServices_, pPrinterName, cPatterns, phsurfPatterns,
                                cjGdiInfo, pGdiInfo, cjDevInfo, pDevInfo, pded);
  if (pDevOem != nullptr) *pDevOem = pdev;
  return Result(pdev != nullptr);
}

HRESULT RenderPlugin::DisablePDEV(PDEVOBJ pdevobj) noexcept {
  DisablePdev(pdevobj);
  return S_OK;
}

HRESULT RenderPlugin::ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) noexcept {
  ResetPdev(pdevobjOld, pdevobjNew);
  return S_OK;
}

HRESULT RenderPlugin::PublishDriverInterface(IUnknown* pIUnknown) noexcept {
  // The first interface published stays until DisableDriver. Repeated calls succeed without a
  // query, so no second reference is taken that nobody would release.
  if (driverServices_ != nullptr) return S_OK;
  if (pIUnknown == nullptr) return E_FAIL;
  void* services = nullptr;
  if (FAILED(pIUnknown->QueryInterface(IID_IPrintOemDriverUni, &services)) || services == nullptr) {
    driverServices_ = nullptr;
    return E_FAIL;
  }
  // The reference QueryInterface added becomes the one this member owns, hence no AddRef here.
  driverServices_ = static_cast<IPrintOemDriverUni*>(services);
  return S_OK;
}

HRESULT RenderPlugin::GetImplementedMethod(PSTR pMethodName) noexcept {
  if (pMethodName == nullptr) return S_FALSE;
  // Whole names are compared, case included. S_FALSE is itself a success code, so a caller has to
  // compare with S_OK; SUCCEEDED would be true for both answers.
  for (const char* name : kImplementedMethods) {
    if (std::strcmp(name, pMethodName) == 0) return S_OK;
  }
  return S_FALSE;
}

HRESULT RenderPlugin::DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize,
                                PDWORD pcbNeeded) noexcept {
  auto* devobj = static_cast<DEVOBJ*>(pDevObj);
  const RenderPdev* pdev = PdevOf(devobj);
  if (devobj == nullptr || devobj->pOEMDM == nullptr || pdev == nullptr || pBuffer == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return E_FAIL;
  }
  // A PDEV that does not draw vectors is no error: the call succeeds and reports 0, no hooked
  // calls.
  const DWORD flags = pdev->vectorEnabled == 1 ? kHookFlags : 0;
  // A larger buffer is fine here, unlike in GetInfo, and just its first 4 bytes are written.
  // pcbNeeded may be null and is filled in only when the buffer is too small.
  if (cbSize < sizeof flags) {
    if (pcbNeeded != nullptr) *pcbNeeded = sizeof flags;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return E_FAIL;
  }
  std::memcpy(pBuffer, &flags, sizeof flags);
  return S_OK;
}

HRESULT RenderPlugin::CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount,
                                      PDWORD pdwParams, INT*) noexcept {
  CommandDispatcher(pdevobj, dwCallbackID, dwCount, pdwParams);
  return S_OK;
}

HRESULT RenderPlugin::ImageProcessing(PDEVOBJ, PBYTE, BITMAPINFOHEADER*, PBYTE, DWORD, PIPPARAMS,
                                      PBYTE*) noexcept {
  // The methods that answer E_NOTIMPL are also absent from kImplementedMethods, so a host that
  // asks first does not call them. Giving one a body means adding its name there as well.
  return E_NOTIMPL;
}

HRESULT RenderPlugin::FilterGraphics(PDEVOBJ, PBYTE, DWORD) noexcept { return E_NOTIMPL; }

HRESULT RenderPlugin::Compression(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*) noexcept {
  return E_NOTIMPL;
}

HRESULT RenderPlugin::HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX,
                                      DWORD dwHTPatternY, DWORD dwHTNumPatterns, DWORD, PBYTE,
                                      DWORD) noexcept {
  // The vq:: prefix selects the free function; the bare name would find this member instead. The
  // callback ID and the resource arguments are not used.
  return vq::HalftonePattern(driverServices_, pdevobj, pHTPattern, dwHTPatternX, dwHTPatternY,
                             dwHTNumPatterns);
}

HRESULT RenderPlugin::MemoryUsage(PDEVOBJ, POEMMEMORYUSAGE) noexcept { return E_NOTIMPL; }

HRESULT RenderPlugin::TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) noexcept {
  return E_NOTIMPL;
}

HRESULT RenderPlugin::DownloadFontHeader(PDEVOBJ, PUNIFONTOBJ, DWORD*) noexcept {
  return E_NOTIMPL;
}

HRESULT RenderPlugin::DownloadCharGlyph(PDEVOBJ, PUNIFONTOBJ, HGLYPH, PDWORD, DWORD*) noexcept {
  return E_NOTIMPL;
}

HRESULT RenderPlugin::TTDownloadMethod(PDEVOBJ, PUNIFONTOBJ, DWORD*) noexcept { return E_NOTIMPL; }

HRESULT RenderPlugin::OutputCharStr(PDEVOBJ, PUNIFONTOBJ, DWORD, DWORD, PVOID) noexcept {
  return E_NOTIMPL;
}

HRESULT RenderPlugin::SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj,
                                  PFINVOCATION pFInv) noexcept {
  return vq::SendFontCmd(pdevobj, pUFObj, pFInv);
}

HRESULT RenderPlugin::TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                      RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                      BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) noexcept {
  // The free function reports plain success or failure, so its answer passes through Result.
  return Result(vq::TextOutAsBitmap(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                                    pptlOrg, mix));
}

}  // namespace vq
