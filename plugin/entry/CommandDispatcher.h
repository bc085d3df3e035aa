// Routes the numbered command callbacks of the printer description to their handlers.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Needs the device object's PDEV, private devmode and public devmode; without one of them
// it sets ERROR_INVALID_DATA and does nothing. Handlers decide by themselves whether they
// write; nothing is reported back.
void CommandDispatcher(PDEVOBJ devobj, DWORD callback, DWORD paramCount, PDWORD params) noexcept;

}  // namespace vq
