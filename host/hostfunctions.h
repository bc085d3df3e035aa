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

class HostDevice;
// Drops the page the host was drawing for the device, unsent. A device that goes away in the
// middle of a page (a job stopped by a call it cannot make) calls this, so that a later device
// at the same address never draws on that page nor reads the stream from where it ended.
void ForgetRender(const HostDevice* device);

}  // namespace vq::host
