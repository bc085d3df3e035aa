// The PPD file that describes a VQ colour printer to CUPS.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jobspec.h"
#include "ppd/PpdChoices.h"

namespace vq::ppd {

// The name of the filter the PPD hands PDF and CUPS raster jobs to, and the name the PPD is
// installed under.
inline constexpr std::string_view kFilterName = "vqrender-cups";
inline constexpr std::string_view kPpdFileName = "vq-color-laser.ppd";

// What the description offers of a table's feature, for every description of the printer to
// its clients (the PPD, the printer application's IPP attributes): the feature's option
// commands, or null; the description's default choice (or the table's first); the table's
// choices the description has options for, in the table's order.
const host::FeatureCommands* FindFeature(const host::PrinterDescription& description,
                                         std::string_view keyword);
std::string_view DefaultChoice(const host::PrinterDescription& description,
                               const PpdFeature& feature);
std::vector<PpdChoice> OfferedChoices(const host::PrinterDescription& description,
                                      const PpdFeature& feature);

// The PPD of the printer the description describes: its paper sizes with their imageable areas
// (the description's margins at its resolution), custom sizes, trays, resolutions, duplex,
// media types, colour model, collation and the driver's own options (job retention with its
// hold key and job storage names, watermark text and style, text as black, manual duplex).
// `version` goes into the file's version and nickname.
std::string MakePpd(const host::PrinterDescription& description, std::string_view version);

}  // namespace vq::ppd
