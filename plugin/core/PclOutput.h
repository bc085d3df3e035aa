// The lowest layer of the printer-command output other than PJL: PCL writes, the switches
// between PCL and VQ-GL/2, a one-call PCL command sender and the host's cursor moves.
//
// The PDEV's inVectorMode says which language the printer is in. Every PCL write and every
// cursor move leaves VQ-GL/2 first, so callers never switch by hand; they only call
// EndVectorMode before handing a call to the host. Each operation needs the device object's
// PDEV: without it, or without the device object's spool-write service, nothing is written,
// the last error is ERROR_INVALID_DATA and the answer is false (0).
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "core/FormatCommand.h"
#include "core/RenderPdev.h"
#include "unidrv/printoem.h"

namespace vq {

// The device object's PDEV, or null with ERROR_INVALID_DATA.
RenderPdev* PdevOrRefuse(PDEVOBJ devobj) noexcept;

// Whether the device object offers the spool write (ERROR_INVALID_DATA when not); checked
// before a language flag changes, so that the flag never claims a switch the printer was not
// sent.
bool CanWriteSpool(PDEVOBJ devobj) noexcept;

// The room of a formatted PCL command, its NUL included.
inline constexpr std::size_t kPclCommandBytes = 256;

// The cursor-move flags the plug-in passes to the host: positions in graphics units, and
// whether the host must send the move at once.
inline constexpr DWORD kMoveGraphics = MV_GRAPHICS;
inline constexpr DWORD kMoveGraphicsSendX = MV_GRAPHICS | MV_SENDXMOVECMD;
inline constexpr DWORD kMoveGraphicsSendY = MV_GRAPHICS | MV_SENDYMOVECMD;
static_assert(kMoveGraphics == 0x04 && kMoveGraphicsSendX == 0x14 && kMoveGraphicsSendY == 0x24);

// Writes `count` bytes to the job as PCL, after leaving VQ-GL/2 when the printer is in it.
// The host's own count is not consulted: a write handed to the host counts as done.
bool WritePclBytes(PDEVOBJ devobj, const void* bytes, DWORD count) noexcept;

// Formats `pattern` with `args` (FormatCommand's directives) and writes it with WritePclBytes.
// Answers the length of the command written; 0 when nothing was written, among them a command
// longer than kPclCommandBytes - 1, which is dropped whole (last error
// ERROR_INSUFFICIENT_BUFFER) rather than sent cut.
std::size_t SendPclCommandArgs(PDEVOBJ devobj, const char* pattern,
                               std::span<const CommandArg> args) noexcept;

template <typename... Args>
std::size_t SendPclCommand(PDEVOBJ devobj, const char* pattern, Args... args) noexcept {
  const std::array<CommandArg, sizeof...(Args)> list{CommandArg(args)...};
  return SendPclCommandArgs(devobj, pattern, list);
}

// Switches the printer to VQ-GL/2 ("\x1b%1B"), unless it is there already and `force` is
// false.
bool EnterVectorMode(PDEVOBJ devobj, bool force) noexcept;
// Switches the printer back to PCL ("\x1b%0A"), unless it is not in VQ-GL/2 and `force` is
// false.
bool LeaveVectorMode(PDEVOBJ devobj, bool force) noexcept;
// LeaveVectorMode without force: what every caller does before output that is not VQ-GL/2.
bool EndVectorMode(PDEVOBJ devobj) noexcept;

// Leaves VQ-GL/2, then asks the host to move its cursor with the given flags (kMove*). Answer
// the host's result, 0 when the move could not be asked for.
INT MoveCursorX(PDEVOBJ devobj, INT x, DWORD flags) noexcept;
INT MoveCursorY(PDEVOBJ devobj, INT y, DWORD flags) noexcept;

}  // namespace vq
