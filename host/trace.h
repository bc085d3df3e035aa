// The host-side events of a job, one line each, as `vqprint run --trace` writes them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace vq::host {

class Trace {
 public:
  void Add(std::string line) {
    if (keepLines_) lines_.push_back(std::move(line));
  }
  // Bytes a line carries (escape output, registry data, a halftone pattern), in hex; only
  // their count when the trace is not to be written and so need not hold them again.
  std::string Data(const void* data, size_t length) const;
  void KeepData(bool keep) { keepData_ = keep; }
  // A trace nobody reads keeps no line.
  void KeepLines(bool keep) { keepLines_ = keep; }
  const std::vector<std::string>& lines() const { return lines_; }
  // A warning for the job's user: traced as "warning: WHAT" the first time it is given, and
  // kept in `warnings` (however often it recurs, once).
  void Warn(const std::string& what);
  const std::vector<std::string>& warnings() const { return warnings_; }
  // All lines, each ended by a line feed.
  std::string Text() const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> warnings_;
  bool keepData_ = true;
  bool keepLines_ = true;
};

// Lower-case hexadecimal without blanks, as the trace writes bytes.
std::string HexBytes(const void* data, size_t length);

}  // namespace vq::host
