// The MuPDF device that turns a page's drawing operations into the host's drawing calls.
#pragma once

#include "ColourManagement.h"
#include "PageDrawing.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace vq::input {

// Runs the page through the call device. Never throws a MuPDF error: a page that fails part
// way keeps the calls made so far and says so in `warnings`. Colour is converted through the
// document's profiles in `colours`; without them, through the machine's CMYK profile alone.
PageDrawing DrawPageCalls(fz_context* ctx, fz_page* page, const PageGeometry& geometry,
                          const DocumentColours* colours = nullptr);

// A device coordinate in pixels as a 28.4 fixed-point value, held inside the range that every
// later sum of two coordinates still fits in (NaN becomes 0).
FIX ToFix(float pixels);

}  // namespace vq::input
