// The printer model profile: the model, colour mode, language and resolution of the printer,
// filled into the private devmode once, at the first EnablePDEV that finds them empty, and
// the installed options the devmode must agree with at every EnablePDEV.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Needs the private devmode and a PDEV holding the host's services; without them the devmode
// is left as it is.
void ReadModelProfile(PDEVOBJ devobj) noexcept;

}  // namespace vq
