// Raster row compression: TIFF PackBits (method 2) and delta row against the previous row
// (method 3), the row encoders through which the image sender tries every form on every row,
// and the buffer-based chooser of the stretched-image path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/LocalBlock.h"
#include "raster/BitmapView.h"
#include "unidrv/printoem.h"

namespace vq {

// A byte range the buffer does not own. A length of -1 given at construction stands for the
// capacity.
class ByteBuffer {
 public:
  ByteBuffer(std::uint8_t* data, std::int32_t capacity, std::int32_t length) noexcept
      : data_(data), capacity_(capacity), length_(length == -1 ? capacity : length) {}
  virtual ~ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // Copies as much of `other` as this buffer holds, when both are valid; the length stays.
  virtual void Assign(const ByteBuffer& other) noexcept;

  bool Valid() const noexcept {
    return data_ != nullptr && capacity_ >= 0 && length_ >= 0 && length_ <= capacity_;
  }
  std::uint8_t* data() const { return data_; }
  std::int32_t capacity() const { return capacity_; }
  std::int32_t length() const { return length_; }
  void set_length(std::int32_t length) { length_ = length; }

 protected:
  std::uint8_t* data_;
  std::int32_t capacity_;
  std::int32_t length_;
};

// A zero-filled byte buffer of its own, from the local heap; invalid when that was refused.
class OwnedByteBuffer : public ByteBuffer {
 public:
  explicit OwnedByteBuffer(std::int32_t count) noexcept;
  ~OwnedByteBuffer() override;

  // Grows to other's capacity first, then copies.
  void Assign(const ByteBuffer& other) noexcept override;
  // Enlarges the buffer to `capacity` bytes, keeping its contents and length; on a refusal
  // (ERROR_NOT_ENOUGH_MEMORY) the old memory stays.
  bool Grow(std::int32_t capacity) noexcept;
};

// PackBits of `length` input bytes into `output`; the bytes written, or -1 when an argument
// is missing or the capacity is below length + length / 32 + 1.
std::int32_t EncodePackBits(std::uint8_t* output, std::int32_t capacity, const std::uint8_t* input,
                            std::int32_t length) noexcept;
// Delta row of `row` against `seed`, both `length` bytes; the bytes written (0 for a row equal
// to the seed), or -1 when the output may not hold the result (the capacity must be at least
// length + length / 8 + 1).
std::int32_t EncodeDeltaRow(std::uint8_t* output, const std::uint8_t* row, const std::uint8_t* seed,
                            std::int32_t length, std::int32_t capacity) noexcept;

// One form of a raster row, over the row cursor of the image sender's row buffer. Encoders
// live on the local heap: `new (std::nothrow)` answers null when it refuses.
class RowEncoder {
 public:
  explicit RowEncoder(BitmapCursor& rowCursor) noexcept;
  virtual ~RowEncoder() = default;
  RowEncoder(const RowEncoder&) = delete;
  RowEncoder& operator=(const RowEncoder&) = delete;

  // Encodes the row selected in the row cursor.
  virtual void Encode() noexcept = 0;
  // Writes the encoded row, after the compression method when `methodChanged`.
  virtual bool Send(PDEVOBJ devobj, bool methodChanged) noexcept = 0;
  // Bytes of the encoded row; negative when this form cannot carry the row.
  virtual std::int32_t EncodedLength() const noexcept = 0;
  virtual std::int32_t Method() const noexcept = 0;

  static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;

 protected:
  BitmapCursor& rowCursor_;
  std::int32_t rowBytes_;  // the cursor's unpadded row, taken at creation
};

class RawRowEncoder final : public RowEncoder {
 public:
  using RowEncoder::RowEncoder;
  void Encode() noexcept override {}
  bool Send(PDEVOBJ devobj, bool methodChanged) noexcept override;
  std::int32_t EncodedLength() const noexcept override { return rowBytes_; }
  std::int32_t Method() const noexcept override { return 0; }
};

class PackBitsRowEncoder final : public RowEncoder {
 public:
  explicit PackBitsRowEncoder(BitmapCursor& rowCursor) noexcept;
  void Encode() noexcept override;
  bool Send(PDEVOBJ devobj, bool methodChanged) noexcept override;
  std::int32_t EncodedLength() const noexcept override { return output_.length(); }
  std::int32_t Method() const noexcept override { return 2; }

 private:
  OwnedByteBuffer output_;
};

class DeltaRowEncoder final : public RowEncoder {
 public:
  explicit DeltaRowEncoder(BitmapCursor& rowCursor) noexcept;
  void Encode() noexcept override;
  bool Send(PDEVOBJ devobj, bool methodChanged) noexcept override;
  std::int32_t EncodedLength() const noexcept override { return output_.length(); }
  std::int32_t Method() const noexcept override { return 3; }

 private:
  OwnedByteBuffer seed_;  // the row the printer holds: zeros at the start of a block
  OwnedByteBuffer output_;
};

// The stretched-image path's chooser: the buffers of one image's rows and the method last
// sent within its raster block.
class CompressionRecord {
 public:
  // Buffers for rows of up to `rowLength` bytes; false (ERROR_OUTOFMEMORY) when refused.
  bool Setup(std::int32_t rowLength) noexcept;

  std::int32_t method() const { return method_; }
  std::int32_t length() const { return length_; }
  // The chosen form of the last row compressed, length() bytes.
  const std::uint8_t* output() const { return chosen_; }

 private:
  friend bool CompressRow(const std::uint8_t*, std::int32_t, CompressionRecord&) noexcept;
  friend bool SendCompressedRow(PDEVOBJ, CompressionRecord&) noexcept;

  LocalBlock packBits_;
  LocalBlock delta_;
  LocalBlock seed_;  // the last row: what the printer holds, and its unencoded form
  const std::uint8_t* chosen_ = nullptr;
  std::int32_t rowLength_ = 0;
  std::int32_t method_ = 0;
  std::int32_t lastMethod_ = 0;
  std::int32_t length_ = 0;
};

// Picks the shortest form of the row and keeps it in the record's output; false (nothing
// chosen) for a row longer than the record was set up for.
bool CompressRow(const std::uint8_t* row, std::int32_t length, CompressionRecord& record) noexcept;
// Sends the chosen row, after its method when that changed within the block.
bool SendCompressedRow(PDEVOBJ devobj, CompressionRecord& record) noexcept;

}  // namespace vq
