#include "atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vq::host {
namespace {

// The temporary files that exist now, for a signal handler to remove: fixed slots, each
// claimed before its name is written and released before the file is renamed or removed.
constexpr size_t kTemporarySlots = 16;
struct TemporarySlot {
  std::atomic<bool> used{false};
  char name[PATH_MAX + 16] = {};
};
TemporarySlot temporaries[kTemporarySlots];

// Where the name of a new temporary file is kept for the handler; null when every slot is
// taken (the file is then removed on the ordinary paths only). The file is made from the
// slot's copy of the template, so that a signal from the moment it exists on finds it.
TemporarySlot* Remember(const char* name) {
  if (std::strlen(name) >= sizeof TemporarySlot::name) return nullptr;
  for (TemporarySlot& slot : temporaries) {
    if (!slot.used.load() && slot.name[0] == 0) {
      std::strcpy(slot.name, name);
      slot.used.store(true);
      return &slot;
    }
  }
  return nullptr;
}

void Forget(const std::string& name) {
  for (TemporarySlot& slot : temporaries) {
    if (slot.used.load() && name == slot.name) {
      slot.used.store(false);
      slot.name[0] = 0;
    }
  }
}

[[noreturn]] void CannotWrite(const std::string& path, int error) {
  throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

// Writes the bytes to a new temporary file beside `path` and returns its name.
std::string WriteTemporary(const std::string& path, std::string_view bytes) {
  std::vector<char> temporary(path.begin(), path.end());
  const char kSuffix[] = ".tmpXXXXXX";
  temporary.insert(temporary.end(), kSuffix, kSuffix + sizeof kSuffix);
  // A file it replaces keeps its mode: an output may hold a private job.
  struct stat existing {};
  const bool replaces = stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  TemporarySlot* slot = Remember(temporary.data());
  const int fd = mkstemp(slot != nullptr ? slot->name : temporary.data());
  if (slot != nullptr) std::strcpy(temporary.data(), slot->name);
  if (fd < 0) {
    const int error = errno;
    Forget(temporary.data());
    CannotWrite(path, error);
  }
  const auto fail = [&](int error) {
    close(fd);
    Forget(temporary.data());
    unlink(temporary.data());
    CannotWrite(path, error);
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
  // mkstemp creates the file for its owner only; a new output is an ordinary file.
  const mode_t mask = umask(0);
  umask(mask);
  const mode_t mode = replaces ? existing.st_mode & 07777 : 0666 & ~mask;
  if (fchmod(fd, mode) != 0 || fsync(fd) != 0) fail(errno);
  if (close(fd) != 0) {
    const int error = errno;
    Forget(temporary.data());
    unlink(temporary.data());
    CannotWrite(path, error);
  }
  return temporary.data();
}

void RenameInto(const std::string& temporary, const std::string& path) {
  Forget(temporary);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    CannotWrite(path, error);
  }
}

// The path with its directory resolved; the whole path resolved when the file exists.
std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  const auto slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (realpath(directory.c_str(), resolved) == nullptr) return path;
  return std::string(resolved) + "/" + name;
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  RenameInto(WriteTemporary(path, bytes), path);
}

void RemoveTemporaryFiles() noexcept {
  for (TemporarySlot& slot : temporaries) {
    if (slot.used.load()) unlink(slot.name);
  }
}

namespace {
void RemoveAndEnd(int signal) {
  RemoveTemporaryFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}
}  // namespace

void RemoveTemporaryFilesOnSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemoveAndEnd);
}

OutputFiles::~OutputFiles() {
  for (const Staged& file : staged_) {
    Forget(file.temporary);
    unlink(file.temporary.c_str());
  }
}

void OutputFiles::Add(const std::string& path, std::string_view bytes) {
  staged_.push_back({path, WriteTemporary(path, bytes)});
}

void OutputFiles::Commit() {
  while (!staged_.empty()) {
    const Staged file = staged_.front();
    staged_.erase(staged_.begin());
    RenameInto(file.temporary, file.path);
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  return ResolvedPath(a) == ResolvedPath(b);
}

}  // namespace vq::host
