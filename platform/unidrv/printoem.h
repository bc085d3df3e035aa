// The plug-in interface of the universal printer driver: the device object, the host's
// service table and interface, and the interface a rendering plug-in implements.
#pragma once

#include "com/unknown.h"
#include "ddi/driverfns.h"
#include "unidrv/devmode.h"
#include "unidrv/gdiinfo.h"

// Declares both directions of the contract between the universal printer driver and a rendering
// plug-in. The host calls the plug-in through IPrintOemUni; the plug-in calls back through
// IPrintOemDriverUni or through the DRVPROCS table that a DEVOBJ points to. EnablePDEV creates the
// plug-in's state for a device, later calls find it in DEVOBJ::pdevOEM, and DisablePDEV ends it.
// Slot order and structure layouts are binary agreements, so neither side can move, insert or drop
// a member alone.
inline constexpr DWORD PRINTER_OEMINTF_VERSION = 0x00010000;

inline constexpr DWORD OEMGI_GETSIGNATURE = 1;
inline constexpr DWORD OEMGI_GETINTERFACEVERSION = 2;
inline constexpr DWORD OEMGI_GETVERSION = 3;

inline constexpr DWORD GPD_OEMCUSTOMDATA = 1;

// Cursor-move flags.
inline constexpr DWORD MV_UPDATE = 0x0001;
// Without this bit the coordinate is absolute. The flags combine: a relative move in graphics
// units is MV_RELATIVE | MV_GRAPHICS, 0x0006.
inline constexpr DWORD MV_RELATIVE = 0x0002;
inline constexpr DWORD MV_GRAPHICS = 0x0004;
inline constexpr DWORD MV_PHYSICAL = 0x0008;
inline constexpr DWORD MV_SENDXMOVECMD = 0x0010;
inline constexpr DWORD MV_SENDYMOVECMD = 0x0020;

// Standard variables of the host.
inline constexpr DWORD SVI_PHYSPAPERLENGTH = 15;
inline constexpr DWORD SVI_PHYSPAPERWIDTH = 16;
inline constexpr DWORD SVI_FONTHEIGHT = 17;
inline constexpr DWORD SVI_FONTWIDTH = 18;
inline constexpr DWORD SVI_TEXTYRES = 25;
inline constexpr DWORD SVI_TEXTXRES = 26;
inline constexpr DWORD SVI_GRAPHICSYRES = 27;
inline constexpr DWORD SVI_GRAPHICSXRES = 28;
inline constexpr DWORD SVI_CURSORORIGINX = 38;
inline constexpr DWORD SVI_CURSORORIGINY = 39;
inline constexpr DWORD SVI_PAGENUMBER = 40;

// The flags a driver reports from DriverDMS for the drawing calls it hooks.
inline constexpr DWORD HOOK_BITBLT = 0x00000001;
inline constexpr DWORD HOOK_STRETCHBLT = 0x00000002;
inline constexpr DWORD HOOK_PLGBLT = 0x00000004;
// Each call has its own bit, so a driver that hooks text output and bit copying reports
// 0x00000408.
inline constexpr DWORD HOOK_TEXTOUT = 0x00000008;
inline constexpr DWORD HOOK_PAINT = 0x00000010;
inline constexpr DWORD HOOK_STROKEPATH = 0x00000020;
inline constexpr DWORD HOOK_FILLPATH = 0x00000040;
inline constexpr DWORD HOOK_STROKEANDFILLPATH = 0x00000080;
inline constexpr DWORD HOOK_LINETO = 0x00000100;
inline constexpr DWORD HOOK_COPYBITS = 0x00000400;
inline constexpr DWORD HOOK_STRETCHBLTROP = 0x00002000;
inline constexpr DWORD HOOK_TRANSPARENTBLT = 0x00008000;
inline constexpr DWORD HOOK_ALPHABLEND = 0x00010000;
inline constexpr DWORD HOOK_GRADIENTFILL = 0x00020000;

// iFunc selects the drawing call and so decides the real signature behind pfn; the compiler cannot
// check that the two agree.
struct DRVFN {
  ULONG iFunc;
  PFN pfn;
};

// The table has no end marker, so c must match the number of entries. With 8-byte pointers the
// structure takes 4 + 4 + 8 = 16 bytes, more than DRVENABLEDATA_MIN_SIZE; a check against sizeof
// would turn away a caller that passes 12.
struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
};
// The size a caller of the interface version in use passes for DRVENABLEDATA.
inline constexpr DWORD DRVENABLEDATA_MIN_SIZE = 12;

// Declared ahead because the types refer to each other: DRVPROCS functions take a PDEVOBJ, and
// DEVOBJ points to a DRVPROCS.
struct DEVOBJ;
using PDEVOBJ = DEVOBJ*;
using PDEVOEM = void*;

struct IFIMETRICS;
struct UNIFONTOBJ;
using PUNIFONTOBJ = UNIFONTOBJ*;
using PFNGETINFO = BOOL (*)(PUNIFONTOBJ pUFObj, DWORD dwInfoID, PVOID pData, DWORD dwDataSize,
                            PDWORD pcbNeeded);
// The plug-in queries the font by calling pfnGetInfo with this object as first argument. The
// UFO_GETINFO_ number decides which structure pData must point to; UFO_GETINFO_STDVARIABLE, for
// one, takes a GETINFO_STDVAR.
struct UNIFONTOBJ {
  ULONG ulFontID;
  DWORD dwFlags;
  IFIMETRICS* pIFIMetrics;
  PFNGETINFO pfnGetInfo;
};

inline constexpr DWORD UFO_GETINFO_FONTOBJ = 1;
inline constexpr DWORD UFO_GETINFO_GLYPHSTRING = 2;
inline constexpr DWORD UFO_GETINFO_GLYPHBITMAP = 3;
inline constexpr DWORD UFO_GETINFO_GLYPHWIDTH = 4;
inline constexpr DWORD UFO_GETINFO_MEMORY = 5;
inline constexpr DWORD UFO_GETINFO_STDVARIABLE = 6;

// These numbers go into GETINFO_STDVAR::dwStdVarID. They are not interchangeable with the SVI_
// numbers: the font height is 4 here and 17 there.
inline constexpr DWORD FNT_INFO_FONTHEIGHT = 4;
inline constexpr DWORD FNT_INFO_FONTWIDTH = 5;
inline constexpr DWORD FNT_INFO_FONTBOLD = 6;
inline constexpr DWORD FNT_INFO_FONTITALIC = 7;
inline constexpr DWORD FNT_INFO_FONTMAXWIDTH = 13;

// Has variable length: StdVar really holds dwNumOfVariable entries, and dwSize must cover them
// all. The fixed part is 8 bytes and each entry 8, so three variables need 32 bytes while sizeof
// gives 16.
struct GETINFO_STDVAR {
  DWORD dwSize;
  DWORD dwNumOfVariable;
  struct {
    DWORD dwStdVarID;
    LONG lStdVariable;
  } StdVar[1];
};

// The command is binary and measured by dwCount; a zero byte inside it does not end it.
struct FINVOCATION {
  DWORD dwCount;
  PBYTE pubCommand;
};
using PFINVOCATION = FINVOCATION*;

// The host's service table, reached through every device object.
struct DRVPROCS {
  // Returns the number of bytes written, so a result below cbSize means that the output failed.
  DWORD (*DrvWriteSpoolBuf)(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize);
  INT (*DrvXMoveTo)(PDEVOBJ pdevobj, INT x, DWORD dwFlags);
  INT (*DrvYMoveTo)(PDEVOBJ pdevobj, INT y, DWORD dwFlags);
  BOOL(*DrvGetDriverSetting)
  (PVOID pdriverobj, PCSTR Feature, PVOID pOutput, DWORD cbSize, PDWORD pcbNeeded,
   PDWORD pdwOptionsReturned);
  BOOL(*DrvGetStandardVariable)
  (PDEVOBJ pdevobj, DWORD dwIndex, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded);
  BOOL(*DrvUniTextOut)
  (SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
   BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
  DWORD (*DrvWriteAbortBuf)(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize, DWORD dwWait);
};
using PDRVPROCS = DRVPROCS*;

struct DEVOBJ {
  DWORD dwSize;
  PDEVOEM pdevOEM;  // the plug-in's private PDEV once EnablePDEV returned it
  HANDLE hEngine;
  HANDLE hPrinter;
  HANDLE hOEM;
  PDEVMODEW pPublicDM;
  PVOID pOEMDM;  // the plug-in's private devmode
  PDRVPROCS pDrvProcs;
};

// QueryInterface matches these 16 bytes by value, so both sides must use identical ones.
inline constexpr IID IID_IPrintOemDriverUni = {
    0x92B05D50, 0x78BC, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
inline constexpr IID IID_IPrintOemUni = {
    0xD67EBBF0, 0x78BF, 0x11D1, {0x9D, 0x6B, 0x00, 0x00, 0xF8, 0x03, 0x8D, 0x85}};

// The services the host publishes to the plug-in object.
struct IPrintOemDriverUni : IUnknown {
  virtual HRESULT DrvGetDriverSetting(PVOID pdriverobj, PCSTR Feature, PVOID pOutput, DWORD cbSize,
                                      PDWORD pcbNeeded, PDWORD pdwOptionsReturned) = 0;
  // The return value here only tells whether the call went through; the byte count that the
  // DRVPROCS function returns directly comes back in pdwResult. The cursor moves use piResult the
  // same way.
  virtual HRESULT DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize,
                                   DWORD* pdwResult) = 0;
  virtual HRESULT DrvXMoveTo(PDEVOBJ pdevobj, INT x, DWORD dwFlags, INT* piResult) = 0;
  virtual HRESULT DrvYMoveTo(PDEVOBJ pdevobj, INT y, DWORD dwFlags, INT* piResult) = 0;
  virtual HRESULT DrvGetStandardVariable(PDEVOBJ pdevobj, DWORD dwIndex, PVOID pBuffer,
                                         DWORD cbSize, PDWORD pcbNeeded) = 0;
  // Has no counterpart in DRVPROCS, so a plug-in reaches it only through this interface.
  virtual HRESULT DrvGetGPDData(PDEVOBJ pdevobj, DWORD dwType, PVOID pInputData, PVOID pBuffer,
                                DWORD cbSize, PDWORD pcbNeeded) = 0;
  virtual HRESULT DrvUniTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) = 0;
  virtual HRESULT DrvWriteAbortBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize, DWORD dwWait) = 0;

 protected:
  // Protected and not virtual: objects end through Release, so deleting through an interface
  // pointer must not compile, and a virtual destructor would add slots to the table that the other
  // side does not expect.
  ~IPrintOemDriverUni() = default;
};

struct BITMAPINFOHEADER;
struct IPPARAMS;
struct OEMMEMORYUSAGE;
using PIPPARAMS = IPPARAMS*;
using POEMMEMORYUSAGE = OEMMEMORYUSAGE*;

// The interface of a rendering plug-in, in slot order.
struct IPrintOemUni : IUnknown {
  virtual HRESULT GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
  virtual HRESULT DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) = 0;
  // The plug-in fills pded with its table of hooked drawing calls; DriverVersion is the interface
  // version to check first.
  virtual HRESULT EnableDriver(DWORD DriverVersion, DWORD cbSize, DRVENABLEDATA* pded) = 0;
  virtual HRESULT DisableDriver() = 0;
  virtual HRESULT EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns,
                             HSURF* phsurfPatterns, ULONG cjGdiInfo, GDIINFO* pGdiInfo,
                             ULONG cjDevInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded,
                             PDEVOEM* pDevOem) = 0;
  virtual HRESULT DisablePDEV(PDEVOBJ pdevobj) = 0;
  // Both devices exist during the call, and the old one still gets its own DisablePDEV. State that
  // is moved to the new device rather than copied must therefore be cleared in the old, or it
  // would be freed twice.
  virtual HRESULT ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) = 0;
  // The plug-in queries pIUnknown for IID_IPrintOemDriverUni. A successful query adds a reference,
  // which the plug-in must release when it is done with the host.
  virtual HRESULT PublishDriverInterface(IUnknown* pIUnknown) = 0;
  // Answers S_OK for a method the plug-in implements and S_FALSE for one it does not. Both pass
  // SUCCEEDED, so the answer has to be compared with S_OK.
  virtual HRESULT GetImplementedMethod(PSTR pMethodName) = 0;
  virtual HRESULT DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
  virtual HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount,
                                  PDWORD pdwParams, INT* piResult) = 0;
  virtual HRESULT ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                  BITMAPINFOHEADER* pBitmapInfoHeader, PBYTE pColorTable,
                                  DWORD dwCallbackID, PIPPARAMS pIPParams, PBYTE* ppbResult) = 0;
  virtual HRESULT FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) = 0;
  virtual HRESULT Compression(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen,
                              DWORD dwOutLen, INT* piResult) = 0;
  virtual HRESULT HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX,
                                  DWORD dwHTPatternY, DWORD dwHTNumPatterns, DWORD dwCallbackID,
                                  PBYTE pResource, DWORD dwResourceSize) = 0;
  virtual HRESULT MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE pMemoryUsage) = 0;
  virtual HRESULT TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf, DWORD dwSize,
                             DWORD* pcbcNeeded) = 0;
  virtual HRESULT DownloadFontHeader(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) = 0;
  virtual HRESULT DownloadCharGlyph(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, HGLYPH hGlyph,
                                    PDWORD pdwWidth, DWORD* pdwResult) = 0;
  virtual HRESULT TTDownloadMethod(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD* pdwResult) = 0;
  virtual HRESULT OutputCharStr(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD dwType, DWORD dwCount,
                                PVOID pGlyph) = 0;
  virtual HRESULT SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, PFINVOCATION pFInv) = 0;
  // Takes no device object, unlike the other text methods; the plug-in gets to its DEVOBJ through
  // the surface's dhpdev.
  virtual HRESULT TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                  RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                  BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) = 0;

 protected:
  ~IPrintOemUni() = default;
};
