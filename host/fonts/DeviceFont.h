// Text in one of the printer's own fonts, where the printer description names a device font
// that stands in for the string's TrueType face (dmTTOption 3, substitute device fonts): the
// description's selection command for the font at the string's size (after Windows Latin 1,
// 19U, where the command chooses no symbol set), then the characters as their Windows Latin 1
// codes, each placed where the string puts its glyph (the device font's widths are the
// printer's, not the TrueType font's).
#pragma once

#include <string>

#include "ddi/objects.h"
#include "fonts/FontDownload.h"

namespace vq::host::fonts {

// Appends the PCL that prints the string in the device font `selection` selects ("#V" in it
// the em height in points) and answers true; or answers false with the reason, appending
// nothing, when the device font cannot print it: the text is turned, or a glyph stands for no
// character that Windows Latin 1 has.
bool DeviceFontText(STROBJ* text, FONTOBJ* font, const std::string& selection,
                    const PrintPlacement& placement, std::string* out, std::string* why);

}  // namespace vq::host::fonts
