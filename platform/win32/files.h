// Files of the simulated machine. The driver directory (Environment::driver.directory) is backed
// by a local folder (Environment::driver.filesFolder) whose files it holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "win32/types.h"

namespace vq {

// The local file behind a platform path that names a file directly in the driver directory
// (the directory compared without regard to case, the file name too); nothing for any other
// path, for a name that leaves the directory, or when the machine has no such file.
VQ_EXPORT std::optional<std::string> LocalFileForPlatformPath(std::u16string_view platformPath);

}  // namespace vq
