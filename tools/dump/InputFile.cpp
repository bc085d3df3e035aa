/*
 * Reads a whole file into memory with POSIX calls, growing the buffer one chunk at a time until
 * read reports the end, and turns a failed open or read into an exception.
 */
#include "dump/InputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vq::tools {
namespace {

// Closes the descriptor on return and on a throw alike; copying is deleted because two owners
// would close it twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void CannotRead(const std::string& path, int error) {
  throw std::runtime_error("cannot read " + path + ": " + std::strerror(error));
}

}  // namespace

std::vector<unsigned char> ReadInputFile(const std::string& path) {
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) CannotRead(path, errno);
  std::vector<unsigned char> bytes;
  constexpr size_t kChunk = 64 * 1024;
  for (;;) {
    const size_t used = bytes.size();
    bytes.resize(used + kChunk);
    const ssize_t got = read(file.get(), bytes.data() + used, kChunk);
    if (got < 0 && errno == EINTR) {
      bytes.resize(used);
      continue;
    }
    // Reading a directory fails here with EISDIR.
    if (got < 0) CannotRead(path, errno);
    // Cuts the buffer back to what arrived; at the end got is 0, which drops the unused chunk.
    bytes.resize(used + static_cast<size_t>(got));
    if (got == 0) return bytes;
  }
}

}  // namespace vq::tools
