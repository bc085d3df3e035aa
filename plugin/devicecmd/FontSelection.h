// The font-selection command: a template of the printer description completed with the
// current font's size or pitch.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

HRESULT SendFontCmd(PDEVOBJ devobj, PUNIFONTOBJ font, PFINVOCATION invocation) noexcept;

}  // namespace vq
