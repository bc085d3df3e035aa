// Writing whole files so that readers see either the old file or the complete new one, and a
// run that fails leaves none of its outputs behind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vq::host {

// Writes the bytes to a temporary file beside `path`, then renames it over `path`; a file it
// replaces keeps its mode. A symbolic link is followed: the file it names is replaced and the
// link stays. "-" is standard output, and what is not a regular file (a FIFO, a device such as
// a printer port) is written in place, never replaced by a file. Throws std::runtime_error
// naming the file when any step fails (written in place, with how many bytes went out); no
// partial file is left behind.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// The outputs of one run: each is written to a temporary file beside its path as its bytes
// come, and only Commit puts them in place, so that a run whose last output cannot be written
// leaves no earlier one behind either. Whatever was not committed is removed with the set.
// Paths lead where WriteFileAtomically's do; what is written in place is held aside in a file
// of its own until Commit writes it, after the renames.
class OutputFiles {
 public:
  OutputFiles() = default;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  ~OutputFiles();

  // Starts the output at `path`, whose bytes then come with Write, in order, as they are made;
  // returns the output's number in the set. Throws std::runtime_error naming `path` when its
  // temporary file cannot be made.
  size_t Open(const std::string& path);
  // Throws std::runtime_error naming the output's path when the bytes cannot be written.
  void Write(size_t output, std::string_view bytes);
  // An output whose bytes are all there.
  void Add(const std::string& path, std::string_view bytes) { Write(Open(path), bytes); }
  // The bytes written to an output so far.
  size_t Size(size_t output) const;
  // Renames every temporary file over its path. Throws std::runtime_error naming the file
  // whose rename failed; the ones not yet renamed are removed.
  void Commit();

 private:
  struct Staged {
    std::string path;
    std::string temporary;  // empty for an output written in place
    int fd = -1;
    unsigned mode = 0;
    size_t size = 0;
    bool inPlace = false;
    bool standardOutput = false;
    bool committed = false;  // renamed, or removed already
  };
  std::vector<Staged> staged_;
};

// A new file open for reading and writing that has no name (in TMPDIR, else /tmp), so that
// nothing is left of it however the program ends: for bytes that go somewhere only later.
// -1 with errno set when none can be made.
int UnnamedFile();

// Removes the temporary files being written or staged now (at most 16 are tracked); safe in a
// signal handler.
void RemoveTemporaryFiles() noexcept;
// Has SIGINT, SIGTERM and SIGHUP remove them before the signal ends the process as it would.
void RemoveTemporaryFilesOnSignals();

// True when the two paths name one file: the same file where it exists (through links, "."
// and ".."), otherwise the same place in the same directory.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace vq::host
