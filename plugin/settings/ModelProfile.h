// The printer model profile: the model, colour mode, language and resolution of the printer,
// filled into the private devmode once, at the first EnablePDEV that finds them empty.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

void ReadModelProfile(PDEVOBJ devobj) noexcept;

}  // namespace vq
