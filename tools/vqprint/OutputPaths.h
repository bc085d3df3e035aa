// The files a vqprint command reads and writes, checked before anything is done: an output
// never names an input (the job would be overwritten) nor another output.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vq::tools {

// Each file with the option or argument that names it ("-o", "--trace", "the document"); empty
// paths are left out. Throws std::invalid_argument saying which two name one file.
using NamedPaths = std::vector<std::pair<std::string, std::string>>;
void CheckOutputPaths(const NamedPaths& inputs, const NamedPaths& outputs);

}  // namespace vq::tools
