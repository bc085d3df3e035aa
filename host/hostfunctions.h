// The host's own implementations of the hookable drawing and page functions: what a call does
// when the plug-in does not hook it or hands it back. Each records "host DrvName" in the trace.
#pragma once

#include <vector>

#include "render/PageImage.h"
#include "unidrv/printoem.h"

namespace vq::host {

// The 23 functions in the order of their indices' table, as the host offers them to EnablePDEV.
std::vector<DRVFN> HostFunctionTable();

// The host's function for an index; null when it offers none.
PFN HostFunction(ULONG index);

// Where the host lays the picture of every area it sends, page by page (null: nowhere). The
// pictures must outlive the jobs played while they are set.
void SetPageImages(render::PageImages* images);

// The host's text output that the plug-in calls (DrvUniTextOut of the driver services): the
// text drawn on the host's page as its DrvTextOut draws it, and on a vector page sent at once,
// so that it keeps its place among what the plug-in writes. Traces nothing itself.
BOOL DrawHostText(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                  RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                  MIX mix);

class HostDevice;
// Before the plug-in writes to the stream: characters of downloaded fonts the host holds back
// for the page's stacking go out (with what the host drew before them), so that what the
// plug-in writes lies over them and finds the printer's cursor where the plug-in put it.
void BeforePluginOutput(HostDevice* device);

// Drops the page the host was drawing for the device, unsent. A device that goes away in the
// middle of a page (a job stopped by a call it cannot make) calls this, so that a later device
// at the same address never draws on that page nor reads the stream from where it ended.
void ForgetRender(const HostDevice* device);

}  // namespace vq::host
