#include "atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vq::host {

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::vector<char> temporary(path.begin(), path.end());
  const char kSuffix[] = ".tmpXXXXXX";
  temporary.insert(temporary.end(), kSuffix, kSuffix + sizeof kSuffix);
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
  const auto fail = [&](int error) {
    close(fd);
    unlink(temporary.data());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
  };
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    written += static_cast<size_t>(n);
  }
  // mkstemp creates the file for its owner only; a job's output is an ordinary file.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0 || fsync(fd) != 0) fail(errno);
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temporary.data());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
  }
  if (std::rename(temporary.data(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.data());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
  }
}

}  // namespace vq::host
