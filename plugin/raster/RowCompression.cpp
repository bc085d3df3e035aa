#include "raster/RowCompression.h"

#include <algorithm>
#include <cstring>

#include "raster/RasterCommands.h"
#include "win32/errors.h"
#include "win32/heap.h"

namespace vq {
namespace {

constexpr std::int32_t kLiteralChunk = 128;
constexpr std::int32_t kRunChunk = 128;
constexpr std::int32_t kShortestRun = 4;
constexpr std::int32_t kDeltaChunk = 8;
constexpr std::int32_t kDeltaShortOffset = 31;  // the offset field's "more bytes follow"
constexpr std::int32_t kDeltaOffsetByte = 255;

// Writes in[0..count) as literal chunks; the new output position.
std::uint8_t* WriteLiterals(std::uint8_t* out, const std::uint8_t* in, std::int32_t count) {
  while (count > 0) {
    const std::int32_t chunk = std::min(count, kLiteralChunk);
    *out++ = static_cast<std::uint8_t>(chunk - 1);
    std::memcpy(out, in, static_cast<std::size_t>(chunk));
    out += chunk;
    in += chunk;
    count -= chunk;
  }
  return out;
}

std::uint8_t* WriteRun(std::uint8_t* out, std::uint8_t value, std::int32_t count) {
  while (count > kRunChunk) {
    *out++ = 0x81;
    *out++ = value;
    count -= kRunChunk;
  }
  *out++ = static_cast<std::uint8_t>(1 - count);
  *out++ = value;
  return out;
}

// The replacement bytes of one delta run after its first command byte: eight bytes, then
// continuation commands of offset 0 for the rest.
std::uint8_t* WriteDeltaBytes(std::uint8_t* out, const std::uint8_t* bytes, std::int32_t count) {
  std::int32_t chunk = std::min(count, kDeltaChunk);
  std::memcpy(out, bytes, static_cast<std::size_t>(chunk));
  out += chunk;
  bytes += chunk;
  count -= chunk;
  while (count > 0) {
    chunk = std::min(count, kDeltaChunk);
    *out++ = static_cast<std::uint8_t>((chunk - 1) << 5);
    std::memcpy(out, bytes, static_cast<std::size_t>(chunk));
    out += chunk;
    bytes += chunk;
    count -= chunk;
  }
  return out;
}

bool SameWord(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 4) == 0; }

}  // namespace

std::int32_t EncodePackBits(std::uint8_t* output, std::int32_t capacity, const std::uint8_t* input,
                            std::int32_t length) noexcept {
  if (output == nullptr || input == nullptr || length < 0) return -1;
  const std::int64_t n = length;
  if (static_cast<std::uint32_t>(capacity) < n + n / 32 + 1) return -1;
  std::uint8_t* out = output;
  if (n <= kShortestRun) return static_cast<std::int32_t>(WriteLiterals(out, input, length) - out);

  // The last byte is read as the complement of the one before it, so that no run found by the
  // pairs crosses the end of the row; a run that stops just short of it takes it afterwards.
  const std::int32_t last = length - 1;
  const std::uint8_t saved = input[last];
  const auto at = [&](std::int32_t i) {
    return i == last ? static_cast<std::uint8_t>(~input[last - 1]) : input[i];
  };
  std::int32_t literalStart = 0;
  std::int32_t base = 0;
  std::int32_t pair = base + 2;
  while (pair + 1 < length) {
    if (at(pair) != at(pair + 1)) {
      pair += 3;
      continue;
    }
    const std::uint8_t value = input[pair];
    std::int32_t start = pair;
    while (start > base && start > pair - 2 && at(start - 1) == value) --start;
    std::int32_t end = pair + 2;
    while (end < length && at(end) == value) ++end;
    if (end == last && saved == value) end = length;
    if (end - start >= kShortestRun) {
      out = WriteLiterals(out, input + literalStart, start - literalStart);
      out = WriteRun(out, value, end - start);
      literalStart = end;
    }
    base = end;
    pair = base + 2;
  }
  out = WriteLiterals(out, input + literalStart, length - literalStart);
  return static_cast<std::int32_t>(out - output);
}

std::int32_t EncodeDeltaRow(std::uint8_t* output, const std::uint8_t* row, const std::uint8_t* seed,
                            std::int32_t length, std::int32_t capacity) noexcept {
  if (output == nullptr || row == nullptr || seed == nullptr || length < 0) return -1;
  const std::int64_t n = length;
  if (capacity < n + n / 8 + 1) return -1;
  std::int32_t written = 0;
  std::int32_t previousEnd = 0;
  std::int32_t i = 0;
  while (i < length) {
    if (reinterpret_cast<std::uintptr_t>(row + i) % 4 == 0 && length - i >= 4 &&
        SameWord(row + i, seed + i)) {
      i += 4;
      continue;
    }
    if (row[i] == seed[i]) {
      ++i;
      continue;
    }
    const std::int32_t start = i;
    while (i < length && row[i] != seed[i]) ++i;
    const std::int32_t count = i - start;
    const std::int32_t offset = start - previousEnd;
    if ((9 * std::int64_t{count} + 7) / 8 + offset / 256 > std::int64_t{capacity} - 2 - written) {
      return -1;
    }
    std::uint8_t* out = output + written;
    const std::int32_t first = std::min(count, kDeltaChunk);
    if (offset < kDeltaShortOffset) {
      *out++ = static_cast<std::uint8_t>(((first - 1) << 5) + offset);
    } else {
      *out++ = static_cast<std::uint8_t>(((first - 1) << 5) + kDeltaShortOffset);
      std::int32_t extra = offset - kDeltaShortOffset;
      for (; extra >= kDeltaOffsetByte; extra -= kDeltaOffsetByte) *out++ = 0xFF;
      *out++ = static_cast<std::uint8_t>(extra);
    }
    out = WriteDeltaBytes(out, row + start, count);
    written = static_cast<std::int32_t>(out - output);
    previousEnd = i;
    // The byte that ended the run equals the seed.
    ++i;
  }
  return written;
}

void ByteBuffer::Assign(const ByteBuffer& other) noexcept {
  if (!Valid() || !other.Valid()) return;
  std::memmove(data_, other.data_, static_cast<std::size_t>(std::min(other.length_, capacity_)));
}

OwnedByteBuffer::OwnedByteBuffer(std::int32_t count) noexcept
    : ByteBuffer(count >= 0 ? static_cast<std::uint8_t*>(LocalAlloc(LPTR, count)) : nullptr, count,
                 count) {
  if (data_ == nullptr) {
    capacity_ = 0;
    length_ = -1;
  }
}

OwnedByteBuffer::~OwnedByteBuffer() {
  if (data_ != nullptr) LocalFree(data_);
}

bool OwnedByteBuffer::Grow(std::int32_t capacity) noexcept {
  if (capacity <= capacity_ || data_ == nullptr) return data_ != nullptr;
  auto* grown = static_cast<std::uint8_t*>(LocalAlloc(LPTR, static_cast<SIZE_T>(capacity)));
  if (grown == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  if (length_ > 0) std::memcpy(grown, data_, static_cast<std::size_t>(length_));
  LocalFree(data_);
  data_ = grown;
  capacity_ = capacity;
  return true;
}

void OwnedByteBuffer::Assign(const ByteBuffer& other) noexcept {
  Grow(other.capacity());
  ByteBuffer::Assign(other);
}

RowEncoder::RowEncoder(BitmapCursor& rowCursor) noexcept
    : rowCursor_(rowCursor), rowBytes_(rowCursor.RowByteCount()) {}

void* RowEncoder::operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  return LocalAlloc(LPTR, bytes);
}

void RowEncoder::operator delete(void* block) noexcept {
  if (block != nullptr) LocalFree(block);
}

bool RawRowEncoder::Send(PDEVOBJ devobj, bool methodChanged) noexcept {
  const std::uint8_t* row = rowCursor_.row();
  if (row == nullptr) return false;
  if (methodChanged && !SetCompressionMethod(devobj, Method())) return false;
  // The printer takes whole words of an unencoded row; the padding is zero.
  return TransferRasterRow(devobj, row, rowCursor_.view().stride);
}

namespace {

// The encoded row of an encoder's output buffer, after its method when that changed.
bool SendOutput(PDEVOBJ devobj, std::int32_t method, bool methodChanged,
                const OwnedByteBuffer& output) {
  if (!output.Valid()) return false;
  if (methodChanged && !SetCompressionMethod(devobj, method)) return false;
  return TransferRasterRow(devobj, output.data(), output.length());
}

}  // namespace

PackBitsRowEncoder::PackBitsRowEncoder(BitmapCursor& rowCursor) noexcept
    : RowEncoder(rowCursor), output_(2 * rowBytes_) {}

void PackBitsRowEncoder::Encode() noexcept {
  const std::uint8_t* row = rowCursor_.row();
  output_.set_length(
      row == nullptr ? -1 : EncodePackBits(output_.data(), output_.capacity(), row, rowBytes_));
}

bool PackBitsRowEncoder::Send(PDEVOBJ devobj, bool methodChanged) noexcept {
  return SendOutput(devobj, Method(), methodChanged, output_);
}

DeltaRowEncoder::DeltaRowEncoder(BitmapCursor& rowCursor) noexcept
    : RowEncoder(rowCursor), seed_(rowBytes_), output_(2 * rowBytes_) {}

void DeltaRowEncoder::Encode() noexcept {
  const std::uint8_t* row = rowCursor_.row();
  if (row == nullptr || !seed_.Valid() || output_.data() == nullptr) {
    output_.set_length(-1);
    return;
  }
  const std::int32_t length =
      EncodeDeltaRow(output_.data(), row, seed_.data(), rowBytes_, output_.capacity());
  output_.set_length(length);
  // Whatever form carries this row, the printer's seed becomes the row.
  if (length != 0) {
    const ByteBuffer current(const_cast<std::uint8_t*>(row), rowBytes_, -1);
    seed_.Assign(current);
  }
}

bool DeltaRowEncoder::Send(PDEVOBJ devobj, bool methodChanged) noexcept {
  return SendOutput(devobj, Method(), methodChanged, output_);
}

bool CompressionRecord::Setup(std::int32_t rowLength) noexcept {
  const std::int64_t bytes = 2 * std::int64_t{std::max(rowLength, 0)};
  if (bytes > INT32_MAX || !packBits_.Allocate(bytes) || !delta_.Allocate(bytes) ||
      !seed_.Allocate(bytes) || !output_.Allocate(bytes)) {
    SetLastError(ERROR_OUTOFMEMORY);
    return false;
  }
  rowLength_ = std::max(rowLength, 0);
  method_ = lastMethod_ = length_ = 0;
  return true;
}

bool CompressRow(const std::uint8_t* row, std::int32_t length, CompressionRecord& record) noexcept {
  if (row == nullptr || length < 0 || length > record.rowLength_ || !record.output_) return false;
  const std::int32_t capacity = 2 * length;
  std::memset(record.output_.get(), 0, static_cast<std::size_t>(length));
  const std::int32_t packed = EncodePackBits(record.packBits_.get(), capacity, row, length);
  const std::int32_t delta =
      EncodeDeltaRow(record.delta_.get(), row, record.seed_.get(), length, capacity);
  const auto n = static_cast<std::uint32_t>(length);
  const std::uint8_t* chosen = row;
  if (static_cast<std::uint32_t>(delta) < n && delta < packed && delta != -1) {
    record.method_ = kCompressionDeltaRow;
    record.length_ = delta;
    chosen = record.delta_.get();
  } else if (static_cast<std::uint32_t>(packed) < n) {
    record.method_ = kCompressionPackBits;
    record.length_ = packed;
    chosen = record.packBits_.get();
  } else {
    record.method_ = kCompressionNone;
    record.length_ = length;
  }
  std::memcpy(record.output_.get(), chosen, static_cast<std::size_t>(record.length_));
  std::memcpy(record.seed_.get(), row, static_cast<std::size_t>(length));
  return true;
}

bool SendCompressedRow(PDEVOBJ devobj, CompressionRecord& record) noexcept {
  if (record.method_ != record.lastMethod_) {
    if (!SetCompressionMethod(devobj, record.method_)) return false;
    record.lastMethod_ = record.method_;
  }
  return TransferRasterRow(devobj, record.output_.get(), record.length_);
}

}  // namespace vq
