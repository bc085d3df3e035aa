// Writing a whole file so that readers see either the old file or the complete new one.
#pragma once

#include <string>
#include <string_view>

namespace vq::host {

// Writes the bytes to a temporary file beside `path`, then renames it over `path`. Throws
// std::runtime_error naming the file when any step fails; no partial file is left behind.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace vq::host
