// The spool stream of a job: every byte written, in order, with the route that wrote it.
#pragma once

#include <cstdint>
#include <functional>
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

// Where a stream's bytes go once they are sent on.
using SpoolSink = std::function<void(const std::uint8_t* data, size_t length)>;

class SpoolStream {
 public:
  void Append(SpoolRoute route, const void* data, size_t length);
  // The bytes not yet sent on (all of them when none were), from offset sent() of the stream.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const std::vector<SpoolChunk>& chunks() const { return chunks_; }
  // Every byte written so far, those sent on included.
  size_t size() const { return sent_ + bytes_.size(); }
  size_t sent() const { return sent_; }
  // Hands the bytes held to `sink` and forgets them (and their chunks), so that a stream sent
  // on as it grows holds no more than what was written since.
  void SendTo(const SpoolSink& sink);
  // The bytes as text (a std::string holds any byte), for comparisons in tests.
  std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }
  void Clear() {
    bytes_.clear();
    chunks_.clear();
    sent_ = 0;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<SpoolChunk> chunks_;
  size_t sent_ = 0;
};

}  // namespace vq::host
