// Reading a file a user names on the command line (a stream to dump, a stored record).
#pragma once

#include <string>
#include <vector>

namespace vq::tools {

// The whole file's bytes. Throws std::runtime_error "cannot read PATH: REASON" with the
// system's reason ("No such file or directory", "Is a directory", ...), so that a directory or
// a missing file is never taken for an empty one.
std::vector<unsigned char> ReadInputFile(const std::string& path);

}  // namespace vq::tools
