// A buffer for long runs of VQ-GL/2 numbers (path points, raster-fill pixels, dash entries):
// the text is gathered and handed to WriteVector in large pieces, so that a path of a million
// points costs a few hundred spool writes instead of millions of formatted commands. The
// bytes are the same as if every piece had been written on its own.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unidrv/printoem.h"
#include "vector/VectorWriter.h"

namespace vq {

class VectorText {
 public:
  explicit VectorText(PDEVOBJ devobj) noexcept : devobj_(devobj) {}
  ~VectorText() { Flush(); }
  VectorText(const VectorText&) = delete;
  VectorText& operator=(const VectorText&) = delete;

  void Append(const char* text, std::size_t length) noexcept {
    while (length > 0) {
      if (used_ == kBytes && !Flush()) return;
      const std::size_t piece = length < kBytes - used_ ? length : kBytes - used_;
      std::memcpy(buffer_ + used_, text, piece);
      used_ += piece;
      text += piece;
      length -= piece;
    }
  }
  template <std::size_t n>
  void Append(const char (&text)[n]) noexcept {
    Append(text, n - 1);
  }
  void Append(char c) noexcept { Append(&c, 1); }
  void Number(std::int64_t value) noexcept {
    if (kBytes - used_ < kNumberBytes && !Flush()) return;
    used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + kBytes, value).ptr -
                                     buffer_);
  }

  // Hands what is gathered to the writer. False once any piece could not be written; nothing
  // after a failed piece is written, so the printer never sees text with a hole in it.
  bool Flush() noexcept {
    if (used_ > 0 && ok_) ok_ = WriteVector(devobj_, buffer_, used_);
    used_ = 0;
    return ok_;
  }
  bool ok() const noexcept { return ok_; }

 private:
  static constexpr std::size_t kBytes = 8192;
  static constexpr std::size_t kNumberBytes = 21;
  PDEVOBJ devobj_;
  char buffer_[kBytes];
  std::size_t used_ = 0;
  bool ok_ = true;
};

}  // namespace vq
