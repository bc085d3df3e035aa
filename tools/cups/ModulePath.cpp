#include "cups/ModulePath.h"

#include <unistd.h>

namespace vq::cups {

std::string ModulePath(const std::string& installedLibraryDir) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    std::string path(self, static_cast<size_t>(length));
    path = path.substr(0, path.rfind('/') + 1) + "libqrnren.so";
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return installedLibraryDir + "/libqrnren.so";
}

}  // namespace vq::cups
