// The plug-in module a printing service loads: beside the program's real file in a build tree,
// else where the installation put the libraries. Nothing from the environment chooses the code
// a service loads.
#pragma once

#include <string>

namespace vq::cups {

std::string ModulePath(const std::string& installedLibraryDir);

}  // namespace vq::cups
