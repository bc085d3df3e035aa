// What the default printer description sends that tests spell out.
#pragma once

// What a Letter page registers at the default description's printable origin, at 600 dpi: top
// margin 0, the logical page 1/12 inch left and 1/6 inch down, the picture frame the printable
// area, raster turned with the page.
#define VQ_LETTER_FRAME "\x1b&l0e-60u120Z\x1b*c5880x7680Y\x1b*r0F"
