#include "atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Where an output path leads: "-" is standard output; a symbolic link is followed to the file
// it names, so that the link stays; what is not a regular file there (a FIFO, a device such
// as a printer port) is written in place, never replaced by a file.
struct Destination {
  std::string path;      // the file written or replaced
  bool inPlace = false;  // written as it is (standard output, FIFOs, devices)
  bool standardOutput = false;
};

Destination Resolve(const std::string& path) {
  if (path == "-") return {"standard output", true, true};
  std::string target = path;
  struct stat link {};
  // A link is followed, a dangling one to where it points (relative to the link's folder).
  for (int hops = 0; hops < 40 && lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
       ++hops) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) break;
    const std::string next(buffer, static_cast<size_t>(n));
    const auto slash = target.rfind('/');
    target = next.front() == '/' || slash == std::string::npos ? next
                                                               : target.substr(0, slash + 1) + next;
  }
  struct stat there {};
  const bool special =
      stat(target.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !S_ISDIR(there.st_mode);
  return {target, special, false};
}

// Writes the bytes to the destination as it is: standard output, a FIFO, a device.
void WriteInPlace(const Destination& to, std::string_view bytes) {
  const int fd = to.standardOutput ? STDOUT_FILENO : open(to.path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) CannotWrite(to.path, errno);
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      if (!to.standardOutput) close(fd);
      throw std::runtime_error("cannot write " + to.path + ": " + std::strerror(error) + " (" +
                               std::to_string(written) + " of " + std::to_string(bytes.size()) +
                               " bytes written)");
    }
    written += static_cast<size_t>(n);
  }
  if (!to.standardOutput && close(fd) != 0) CannotWrite(to.path, errno);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const Destination to = Resolve(path);
  if (to.inPlace) {
    WriteInPlace(to, bytes);
    return;
  }
  RenameInto(WriteTemporary(to.path, bytes), to.path);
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
    if (file.temporary.empty()) continue;
    Forget(file.temporary);
    unlink(file.temporary.c_str());
  }
}

void OutputFiles::Add(const std::string& path, std::string_view bytes) {
  const Destination to = Resolve(path);
  if (to.inPlace) {
    // Written only at Commit, after every file was staged: nothing goes out from a run that
    // fails before.
    staged_.push_back({to.path, {}, std::string(bytes), to.standardOutput});
    return;
  }
  staged_.push_back({to.path, WriteTemporary(to.path, bytes), {}, false});
}

void OutputFiles::Commit() {
  // What is written in place goes last: the renames cannot be undone, nor can bytes a reader
  // has taken, and a rename is the step more likely to fail.
  std::stable_partition(staged_.begin(), staged_.end(),
                        [](const Staged& file) { return !file.temporary.empty(); });
  while (!staged_.empty()) {
    const Staged file = staged_.front();
    staged_.erase(staged_.begin());
    if (file.temporary.empty()) {
      WriteInPlace({file.path, true, file.standardOutput}, file.bytes);
    } else {
      RenameInto(file.temporary, file.path);
    }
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
