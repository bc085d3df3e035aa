// The plug-in object the host calls through IPrintOemUni.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// A reference-counted object that begins with one reference owned by its creator and is deleted by
// the Release that brings the count to 0. It keeps no per-device state of its own: that sits in
// the RenderPdev records EnablePDEV hands to the host, so one object can serve several PDEVs. Its
// only other state is the host's service interface.
class RenderPlugin final : public IPrintOemUni {
 public:
  RenderPlugin() noexcept;
  // Copying is ruled out because a copy would hold the same services pointer without a reference
  // of its own, and both destructors would release it.
  RenderPlugin(const RenderPlugin&) = delete;
  RenderPlugin& operator=(const RenderPlugin&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG AddRef() noexcept override;
  ULONG Release() noexcept override;
  HRESULT GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) noexcept override;
  HRESULT DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) noexcept override;
  HRESULT EnableDriver(DWORD DriverVersion, DWORD cbSize, DRVENABLEDATA* pded) noexcept override;
  HRESULT DisableDriver() noexcept override;
  // Passes on the services held at the time of the call, so PublishDriverInterface has to come
  // first if the new PDEV is to receive them.
  HRESULT EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns, HSURF* phsurfPatterns,
                     ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo,
                     DRVENABLEDATA* pded, PDEVOEM* pDevOem) noexcept override;
  HRESULT DisablePDEV(PDEVOBJ pdevobj) noexcept override;
  HRESULT ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) noexcept override;
  HRESULT PublishDriverInterface(IUnknown* pIUnknown) noexcept override;
  HRESULT GetImplementedMethod(PSTR pMethodName) noexcept override;
  // pDevObj must really point to a DEVOBJ, as it is cast without a check, and its pOEMDM must be
  // set. The answer is a single DWORD, either kHookFlags or 0.
  HRESULT DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) noexcept override;
  HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount, PDWORD pdwParams,
                          INT* piResult) noexcept override;
  HRESULT ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap, BITMAPINFOHEADER* pBitmapInfoHeader,
                          PBYTE pColorTable, DWORD dwCallbackID, PIPPARAMS pIPParams,
                          PBYTE* ppbResult) noexcept override;
  HRESULT FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) noexcept override;
  HRESULT Compression(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen, DWORD dwOutLen,
                      INT* piResult) noexcept override;
  HRESULT HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX, DWORD dwHTPatternY,
                          DWORD dwHTNumPatterns, DWORD dwCallbackID, PBYTE pResource,
                          DWORD dwResourceSize) noexcept override;
  HRESULT MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE pMemoryUsage) noexcept override;
  HRESULT TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf, DWORD dwSize,
                     DWORD* pcbcNeeded) noexcept override;
  HRESULT DownloadFontHeader(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj,
                             DWORD* pdwResult) noexcept override;
  HRESULT DownloadCharGlyph(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, HGLYPH hGlyph, PDWORD pdwWidth,
                            DWORD* pdwResult) noexcept override;
  HRESULT TTDownloadMethod(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) noexcept override;
  HRESULT OutputCharStr(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD dwType, DWORD dwCount,
                        PVOID pGlyph) noexcept override;
  HRESULT SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, PFINVOCATION pFInv) noexcept override;
  HRESULT TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                          RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
                          POINTL* pptlOrg, MIX mix) noexcept override;

  // The host's services, once published.
  IPrintOemDriverUni* driverServices() const { return driverServices_; }

 private:
  // Private, so the object ends through Release and not by an outside delete, which would ignore
  // references still held.
  ~RenderPlugin();

  IPrintOemDriverUni* driverServices_ = nullptr;  // one reference held
  // Changed through interlocked calls, so AddRef and Release may run on several threads at once
  // without losing a count.
  LONG volatile referenceCount_ = 1;
};

// The drawing calls DriverDMS reports as hooked when the PDEV draws vectors. LineTo is
// not among them, although the hook table carries a LineTo hook.
inline constexpr DWORD kHookFlags = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_PLGBLT | HOOK_TEXTOUT |
                                    HOOK_PAINT | HOOK_STROKEPATH | HOOK_FILLPATH |
                                    HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP |
                                    HOOK_TRANSPARENTBLT | HOOK_ALPHABLEND | HOOK_GRADIENTFILL;
// Pins the value reported to the host. The first eight flags fill the low byte, 0xFF; COPYBITS
// adds 0x400, STRETCHBLTROP 0x2000, TRANSPARENTBLT 0x8000, ALPHABLEND 0x10000 and GRADIENTFILL
// 0x20000, together 0x3A4FF. The LineTo bit, 0x100, stays clear, so adding or dropping a flag
// stops the build until this number is changed too.
static_assert(kHookFlags == 0x0003A4FF);

}  // namespace vq
