// The host's own implementations of the hookable drawing and page functions: what a call does
// when the plug-in does not hook it or hands it back. Each records "host DrvName" in the trace.
#pragma once

#include <vector>

#include "unidrv/printoem.h"

namespace vq::host {

// The 23 functions in the order of their indices' table, as the host offers them to EnablePDEV.
std::vector<DRVFN> HostFunctionTable();

// The host's function for an index; null when it offers none.
PFN HostFunction(ULONG index);

}  // namespace vq::host
