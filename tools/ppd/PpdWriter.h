// The PPD file that describes a VQ colour printer to CUPS.
#pragma once

#include <string>
#include <string_view>

#include "jobspec.h"

namespace vq::ppd {

// The name of the filter the PPD hands PDF and CUPS raster jobs to, and the name the PPD is
// installed under.
inline constexpr std::string_view kFilterName = "vqrender-cups";
inline constexpr std::string_view kPpdFileName = "vq-color-laser.ppd";

// The PPD of the printer the description describes: its paper sizes with their imageable areas
// (the description's margins at its resolution), custom sizes, trays, resolutions, duplex,
// media types, colour model, collation and the driver's own options (job retention with its
// hold key and job storage names, watermark text and style, text as black, manual duplex).
// `version` goes into the file's version and nickname.
std::string MakePpd(const host::PrinterDescription& description, std::string_view version);

}  // namespace vq::ppd
