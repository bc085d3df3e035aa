// Paper, media and duplex commands: custom paper and registration (command callback 9, also run
// by callback 12 after its planes line), the media type by name (11) and duplex (20). Each
// writes nothing when the PDEV or either devmode is missing.
#pragma once

#include "unidrv/printoem.h"

namespace vq {

// Selects the custom paper size and places the page on it: the left and top registration
// offsets, in decipoints, come from the difference between the job's paper and the printer's
// largest custom paper, mirrored for pages turned by 180 degrees.
void WriteCustomPaper(PDEVOBJ devobj) noexcept;
// Names the job's media type to the printer, by the name the printer's device capabilities
// give its number.
void WriteMediaName(PDEVOBJ devobj) noexcept;
// Simplex, long-edge or short-edge binding.
void WriteDuplex(PDEVOBJ devobj) noexcept;

}  // namespace vq
