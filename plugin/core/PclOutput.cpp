/*
 * Sends PCL commands and keeps the PDEV's inVectorMode in step with the language switches it
 * writes. A command is formatted into a local buffer, passed to WritePclBytes, which leaves
 * VQ-GL/2 if needed, and then handed to WriteSpoolViaProcs. WritePclBytes and LeaveVectorMode call
 * each other, so the order in which the flag changes is what ends the recursion.
 */
#include "core/PclOutput.h"

#include "core/HostServices.h"
#include "core/RenderPdev.h"
#include "win32/errors.h"

namespace vq {
namespace {

// The language switches are formatted like any command; the doubled percent sign gives one.
constexpr char kEnterVectorPattern[] = "\x1b%%1B";
constexpr char kLeaveVectorPattern[] = "\x1b%%0A";
constexpr std::size_t kSwitchBytes = 81;

// The formatted switch; its length.
std::size_t FormatSwitch(const char* pattern, char (&out)[kSwitchBytes]) {
  // The doubled percent sign takes no argument, so the entering pattern becomes four bytes: ESC,
  // %, 1 and B.
  return FormatCommand(out, sizeof out, pattern, {});
}

}  // namespace

RenderPdev* PdevOrRefuse(PDEVOBJ devobj) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr) SetLastError(ERROR_INVALID_DATA);
  return pdev;
}

// Reads the device object unchecked, so callers must have passed PdevOrRefuse first, which rejects
// a null one.
bool CanWriteSpool(PDEVOBJ devobj) noexcept {
  const DRVPROCS* procs = devobj->pDrvProcs;
  if (procs != nullptr && procs->DrvWriteSpoolBuf != nullptr) return true;
  SetLastError(ERROR_INVALID_DATA);
  return false;
}

bool WritePclBytes(PDEVOBJ devobj, const void* bytes, DWORD count) noexcept {
  const RenderPdev* pdev = PdevOrRefuse(devobj);
  if (pdev == nullptr || !CanWriteSpool(devobj)) return false;
  if (bytes == nullptr && count != 0) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // EndVectorMode comes back into this function to write its switch, but with the flag already 0,
  // so the nesting stops after one level.
  if (pdev->inVectorMode != 0 && !EndVectorMode(devobj)) return false;
  WriteSpoolViaProcs(devobj, bytes, count);
  return true;
}

std::size_t SendPclCommandArgs(PDEVOBJ devobj, const char* pattern,
                               std::span<const CommandArg> args) noexcept {
  if (pattern == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  char command[kPclCommandBytes];
  bool cut = false;
  // With a 256-byte buffer, 255 bytes of text pass whole and a 256th sets `cut`.
  const std::size_t length = FormatCommand(command, sizeof command, pattern, args, &cut);
  // Half a command would run into whatever the printer reads next.
  if (cut) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // An empty command also answers 0, even though its write succeeds.
  return WritePclBytes(devobj, command, static_cast<DWORD>(length)) ? length : 0;
}

bool EnterVectorMode(PDEVOBJ devobj, bool force) noexcept {
  RenderPdev* pdev = PdevOrRefuse(devobj);
  if (pdev == nullptr) return false;
  // With `force` the switch is sent even if the flag says the printer is already there.
  if (!force && pdev->inVectorMode == 1) return true;
  if (!CanWriteSpool(devobj)) return false;
  pdev->inVectorMode = 1;
  char command[kSwitchBytes];
  const std::size_t length = FormatSwitch(kEnterVectorPattern, command);
  // Written directly, because WritePclBytes would see the flag just set and switch the printer
  // back to PCL first.
  WriteSpoolViaProcs(devobj, command, static_cast<DWORD>(length));
  return true;
}

bool LeaveVectorMode(PDEVOBJ devobj, bool force) noexcept {
  RenderPdev* pdev = PdevOrRefuse(devobj);
  if (pdev == nullptr) return false;
  if (!force && pdev->inVectorMode != 1) return true;
  // Must stay ahead of clearing the flag: a refusal here leaves it at its old value, so a later
  // call can still send the switch.
  if (!CanWriteSpool(devobj)) return false;
  // Cleared before the write, so that the write itself finds the printer in PCL.
  pdev->inVectorMode = 0;
  char command[kSwitchBytes];
  const std::size_t length = FormatSwitch(kLeaveVectorPattern, command);
  return WritePclBytes(devobj, command, static_cast<DWORD>(length));
}

// Outside VQ-GL/2 this writes nothing and needs only the PDEV, so repeated calls add no bytes to
// the job.
bool EndVectorMode(PDEVOBJ devobj) noexcept { return LeaveVectorMode(devobj, false); }

// The host's moves leave VQ-GL/2 themselves.
INT MoveCursorX(PDEVOBJ devobj, INT x, DWORD flags) noexcept { return XMoveTo(devobj, x, flags); }

INT MoveCursorY(PDEVOBJ devobj, INT y, DWORD flags) noexcept { return YMoveTo(devobj, y, flags); }

}  // namespace vq
