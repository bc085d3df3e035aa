// The device's own halftone threshold patterns, from the printer description's custom data.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Fills `pattern` with `count` patterns of width x height; S_OK when it did, else E_FAIL.
// The custom data is read through `services`, the interface published to the plug-in object.
HRESULT HalftonePattern(IPrintOemDriverUni* services, PDEVOBJ devobj, PBYTE pattern, DWORD width,
                        DWORD height, DWORD count) noexcept;

}  // namespace vq
