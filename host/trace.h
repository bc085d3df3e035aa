// The host-side events of a job, one line each, as `vqprint run --trace` writes them.
#pragma once

#include <string>
#include <vector>

namespace vq::host {

class Trace {
 public:
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  const std::vector<std::string>& lines() const { return lines_; }
  // All lines, each ended by a line feed.
  std::string Text() const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

// Lower-case hexadecimal without blanks, as the trace writes bytes.
std::string HexBytes(const void* data, size_t length);

}  // namespace vq::host
