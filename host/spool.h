// The spool stream of a job: every byte written, in order, with the route that wrote it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq::host {

enum class SpoolRoute {
  Host,          // the host's own output (printer-description commands, its drawing)
  ServiceWrite,  // IPrintOemDriverUni::DrvWriteSpoolBuf
  ProcsWrite,    // DRVPROCS DrvWriteSpoolBuf
  AbortWrite,    // DrvWriteAbortBuf of either
};

struct SpoolChunk {
  SpoolRoute route;
  size_t offset;
  size_t length;
};

class SpoolStream {
 public:
  void Append(SpoolRoute route, const void* data, size_t length);
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const std::vector<SpoolChunk>& chunks() const { return chunks_; }
  // The bytes as text (a std::string holds any byte), for comparisons in tests.
  std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }
  void Clear() {
    bytes_.clear();
    chunks_.clear();
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<SpoolChunk> chunks_;
};

}  // namespace vq::host
