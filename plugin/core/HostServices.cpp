/*
 * Calls the host for the plug-in, through either the driver interface kept in the PDEV or the
 * function table of the device object. Where an operation supports both, the interface wins
 * whenever it is present, and its failure is not retried through the table. A call with no usable
 * route fails with the last error set. Text and cursor moves first go through EndVectorMode, which
 * may send its switch through WriteSpoolViaProcs, so that function must stay a plain write that
 * never changes the printer language itself.
 */
#include "core/HostServices.h"

#include <cstring>

#include "core/PclOutput.h"
#include "core/RenderPdev.h"
#include "win32/errors.h"

namespace vq {
namespace {

// Null covers three cases alike: no device object, no PDEV, or a PDEV without the interface.
IPrintOemDriverUni* ServicesOf(const DEVOBJ* devobj) {
  const RenderPdev* pdev = PdevOf(devobj);
  return pdev != nullptr ? pdev->driverServices : nullptr;
}

const DRVPROCS* ProcsOf(const DEVOBJ* devobj) {
  return devobj != nullptr ? devobj->pDrvProcs : nullptr;
}

// The result type follows the argument, which is why callers spell out DWORD{0} or INT{0}.
template <typename T>
T Refuse(T result) {
  SetLastError(ERROR_INVALID_DATA);
  return result;
}

}  // namespace

DWORD WriteSpoolViaServices(PDEVOBJ devobj, const void* bytes, DWORD length) noexcept {
  IPrintOemDriverUni* services = ServicesOf(devobj);
  if (services == nullptr || (bytes == nullptr && length != 0)) return Refuse(DWORD{0});
  // An empty write is no error: it answers 0 without touching the last error, so 0 alone does not
  // prove a failure.
  if (length == 0) return 0;
  // The host's result code is not looked at. Starting from 0 makes a call that never sets the
  // count read as nothing written.
  DWORD written = 0;
  // The host reads the bytes only; its interface is not const-correct.
  services->DrvWriteSpoolBuf(devobj, const_cast<void*>(bytes), length, &written);
  return written;
}

DWORD WriteSpoolViaProcs(PDEVOBJ devobj, const void* bytes, DWORD length) noexcept {
  const DRVPROCS* procs = ProcsOf(devobj);
  if (PdevOf(devobj) == nullptr || procs == nullptr || procs->DrvWriteSpoolBuf == nullptr ||
      (bytes == nullptr && length != 0)) {
    return Refuse(DWORD{0});
  }
  if (length == 0) return 0;
  return procs->DrvWriteSpoolBuf(devobj, const_cast<void*>(bytes), length);
}

bool GetDriverSetting(PDEVOBJ devobj, const char* feature, char* option, DWORD size) noexcept {
  if (option == nullptr || size == 0) return Refuse(false);
  // Emptied before the interface is looked up, so the caller finds an empty string even when the
  // request is refused below, and also when the host writes nothing.
  std::memset(option, 0, size);
  IPrintOemDriverUni* services = ServicesOf(devobj);
  if (services == nullptr || feature == nullptr) return Refuse(false);
  DWORD needed = 0;
  DWORD optionsReturned = 0;
  services->DrvGetDriverSetting(devobj, feature, option, size, &needed, &optionsReturned);
  // Whatever the host did, the keyword ends inside the buffer.
  option[size - 1] = 0;
  return true;
}

bool GetStandardVariable(PDEVOBJ devobj, DWORD index, LONG* value) noexcept {
  if (devobj == nullptr || value == nullptr) return Refuse(false);
  // The host fills a local, so the caller's value stays unchanged unless the host reports success.
  LONG answer = 0;
  DWORD needed = 0;
  bool answered = false;
  if (IPrintOemDriverUni* services = ServicesOf(devobj)) {
    answered =
        SUCCEEDED(services->DrvGetStandardVariable(devobj, index, &answer, sizeof answer, &needed));
  } else if (const DRVPROCS* procs = ProcsOf(devobj);
             procs != nullptr && procs->DrvGetStandardVariable != nullptr) {
    answered =
        procs->DrvGetStandardVariable(devobj, index, &answer, sizeof answer, &needed) != FALSE;
  } else {
    return Refuse(false);
  }
  if (answered) *value = answer;
  return answered;
}

bool GetGpdData(PDEVOBJ devobj, PVOID buffer, DWORD size, PDWORD needed) noexcept {
  // A null device object gives a null interface here, and the overload refuses it.
  return GetGpdData(ServicesOf(devobj), devobj, buffer, size, needed);
}

bool GetGpdData(IPrintOemDriverUni* services, PDEVOBJ devobj, PVOID buffer, DWORD size,
                PDWORD needed) noexcept {
  // A refusal leaves `needed` as the caller set it, so the caller must initialise it or test the
  // result before reading it.
  if (services == nullptr || devobj == nullptr) return Refuse(false);
  services->DrvGetGPDData(devobj, GPD_OEMCUSTOMDATA, nullptr, buffer, size, needed);
  return true;
}

bool UniTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                MIX mix) noexcept {
  // A null surface gives a null device object, which EndVectorMode refuses. Passing that step also
  // proves that a PDEV exists, even when the table route is taken.
  DEVOBJ* devobj = DevobjOf(pso);
  // The host's text is PCL; a printer left in VQ-GL/2 would read it as vector commands.
  if (!EndVectorMode(devobj)) return false;
  if (IPrintOemDriverUni* services = ServicesOf(devobj)) {
    return SUCCEEDED(services->DrvUniTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore,
                                             pboOpaque, pptlOrg, mix));
  }
  const DRVPROCS* procs = ProcsOf(devobj);
  if (procs == nullptr || procs->DrvUniTextOut == nullptr) return Refuse(false);
  return procs->DrvUniTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                              pptlOrg, mix) != FALSE;
}

INT XMoveTo(PDEVOBJ devobj, INT x, DWORD flags) noexcept {
  // The host sends its moves as PCL.
  if (!EndVectorMode(devobj)) return 0;
  if (IPrintOemDriverUni* services = ServicesOf(devobj)) {
    // A failed call answers 0 whatever the host left in `moved`.
    INT moved = 0;
    return SUCCEEDED(services->DrvXMoveTo(devobj, x, flags, &moved)) ? moved : 0;
  }
  const DRVPROCS* procs = ProcsOf(devobj);
  if (procs == nullptr || procs->DrvXMoveTo == nullptr) return Refuse(INT{0});
  return procs->DrvXMoveTo(devobj, x, flags);
}

INT YMoveTo(PDEVOBJ devobj, INT y, DWORD flags) noexcept {
  // The switch must precede the move for the same reason as in XMoveTo; if it cannot be sent, the
  // host is not asked to move.
  if (!EndVectorMode(devobj)) return 0;
  if (IPrintOemDriverUni* services = ServicesOf(devobj)) {
    INT moved = 0;
    return SUCCEEDED(services->DrvYMoveTo(devobj, y, flags, &moved)) ? moved : 0;
  }
  const DRVPROCS* procs = ProcsOf(devobj);
  if (procs == nullptr || procs->DrvYMoveTo == nullptr) return Refuse(INT{0});
  return procs->DrvYMoveTo(devobj, y, flags);
}

}  // namespace vq
