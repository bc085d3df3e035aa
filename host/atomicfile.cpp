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

// A new temporary file beside `path`, open for writing; its name is remembered for the signal
// handlers.
struct Temporary {
  std::string name;
  int fd = -1;
  mode_t mode = 0;  // what the file gets when it is finished
};

Temporary OpenTemporary(const std::string& path) {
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
  // mkstemp creates the file for its owner only; a new output is an ordinary file.
  const mode_t mask = umask(0);
  umask(mask);
  return {temporary.data(), fd, replaces ? existing.st_mode & 07777 : 0666 & ~mask};
}

// Removes a temporary file that will not be put in place.
void Discard(Temporary& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  Forget(file.name);
  unlink(file.name.c_str());
}

void WriteTemporary(Temporary& file, const std::string& path, std::string_view bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(file.fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      Discard(file);
      CannotWrite(path, error);
    }
    written += static_cast<size_t>(n);
  }
}

// Gives the finished file its mode and makes it durable before it is renamed into place.
void FinishTemporary(Temporary& file, const std::string& path) {
  if (fchmod(file.fd, file.mode) != 0 || fsync(file.fd) != 0) {
    const int error = errno;
    Discard(file);
    CannotWrite(path, error);
  }
  const int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0) {
    const int error = errno;
    Discard(file);
    CannotWrite(path, error);
  }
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

// Writes to the destination as it is: standard output, a FIFO, a device. `total` is what the
// whole write comes to, for the message of one that fails.
class InPlace {
 public:
  InPlace(const Destination& to, size_t total) : to_(to), total_(total) {
    fd_ = to.standardOutput ? STDOUT_FILENO : open(to.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) CannotWrite(to.path, errno);
  }
  ~InPlace() {
    if (fd_ >= 0 && !to_.standardOutput) close(fd_);
  }
  InPlace(const InPlace&) = delete;
  InPlace& operator=(const InPlace&) = delete;

  void Write(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = n < 0 ? errno : EIO;
        throw std::runtime_error("cannot write " + to_.path + ": " + std::strerror(error) + " (" +
                                 std::to_string(written_) + " of " + std::to_string(total_) +
                                 " bytes written)");
      }
      done += static_cast<size_t>(n);
      written_ += static_cast<size_t>(n);
    }
  }
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (!to_.standardOutput && close(fd) != 0) CannotWrite(to_.path, errno);
  }

 private:
  Destination to_;
  size_t total_;
  size_t written_ = 0;
  int fd_ = -1;
};

void WriteInPlace(const Destination& to, std::string_view bytes) {
  InPlace out(to, bytes.size());
  out.Write(bytes);
  out.Close();
}

}  // namespace

int UnnamedFile() {
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/vqprint-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back(0);
  const int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd >= 0) unlink(buffer.data());
  return fd;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const Destination to = Resolve(path);
  if (to.inPlace) {
    WriteInPlace(to, bytes);
    return;
  }
  Temporary file = OpenTemporary(to.path);
  WriteTemporary(file, to.path, bytes);
  FinishTemporary(file, to.path);
  RenameInto(file.name, to.path);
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
  for (Staged& file : staged_) {
    if (file.inPlace) {
      if (file.fd >= 0) close(file.fd);
    } else if (!file.committed) {
      Temporary temporary{file.temporary, file.fd, file.mode};
      Discard(temporary);
    }
  }
}

size_t OutputFiles::Open(const std::string& path) {
  const Destination to = Resolve(path);
  Staged file;
  file.path = to.path;
  file.inPlace = to.inPlace;
  file.standardOutput = to.standardOutput;
  if (to.inPlace) {
    // Held aside until Commit: nothing goes out from a run that fails before.
    file.fd = UnnamedFile();
    if (file.fd < 0) CannotWrite(to.path, errno);
  } else {
    Temporary temporary = OpenTemporary(to.path);
    file.temporary = temporary.name;
    file.fd = temporary.fd;
    file.mode = temporary.mode;
  }
  staged_.push_back(std::move(file));
  return staged_.size() - 1;
}

void OutputFiles::Write(size_t output, std::string_view bytes) {
  Staged& file = staged_.at(output);
  if (file.fd < 0) throw std::runtime_error("cannot write " + file.path + ": it was finished");
  Temporary temporary{file.temporary, file.fd, file.mode};
  try {
    WriteTemporary(temporary, file.path, bytes);
  } catch (...) {
    // The temporary file is gone with the fault; the set must not remove it twice.
    file.fd = -1;
    file.committed = !file.inPlace;
    throw;
  }
  file.size += bytes.size();
}

void OutputFiles::Commit() {
  // Every file is finished first, then renamed; what is written in place goes last: the
  // renames cannot be undone, nor can bytes a reader has taken, and a rename is the step more
  // likely to fail.
  for (Staged& file : staged_) {
    if (file.inPlace || file.committed) continue;
    Temporary temporary{file.temporary, file.fd, file.mode};
    file.fd = -1;
    try {
      FinishTemporary(temporary, file.path);
    } catch (...) {
      file.committed = true;  // removed with the fault
      throw;
    }
  }
  for (Staged& file : staged_) {
    if (file.inPlace || file.committed) continue;
    file.committed = true;
    RenameInto(file.temporary, file.path);
  }
  for (Staged& file : staged_) {
    if (!file.inPlace || file.fd < 0) continue;
    const int fd = file.fd;
    file.fd = -1;
    InPlace out({file.path, true, file.standardOutput}, file.size);
    char buffer[65536];
    bool ok = lseek(fd, 0, SEEK_SET) == 0;
    for (ssize_t n; ok && (n = read(fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) out.Write(std::string_view(buffer, static_cast<size_t>(n)));
    }
    close(fd);
    if (!ok) CannotWrite(file.path, errno);
    out.Close();
  }
}

size_t OutputFiles::Size(size_t output) const { return staged_.at(output).size; }

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  // Device and inode decide only when both paths exist, so two hard links count as one file.
  if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
  return ResolvedPath(a) == ResolvedPath(b);
}

}  // namespace vq::host
