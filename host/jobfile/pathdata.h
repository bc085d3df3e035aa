// Path data as SVG writes it ("M0 0 L100 0 L100 100 Z"), turned into the records a PATHOBJ
// hands out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "drawspec.h"

namespace vq::host {

// Path data that does not parse: the 1-based character position of the fault and what is
// wrong there.
struct PathDataError {
  size_t position = 0;
  std::string what;
};

// A coordinate in device pixels as 28.4 fixed point, rounded to the nearest 1/16 (halves up);
// nullopt when it does not fit.
std::optional<FIX> ToFix(double pixels);

// Parses the commands M L H V C Z and their relative forms m l h v c z, with coordinates
// repeated after a command meaning the command again (after M and m: L and l). Each figure
// becomes one record per run of lines or of Béziers; a figure that never draws (a lone move)
// makes no record. Throws PathDataError.
PathSpec ParsePathData(std::string_view data);

}  // namespace vq::host
