#include "raster/RowCompression.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first pair (p, p + 1) of the scan from `pair` on, every third byte, whose bytes are
// equal and which ends before `last`; a pair ending at `last` or beyond when there is none.
std::int32_t NextEqualPair(const std::uint8_t* in, std::int32_t pair, std::int32_t last) {
#if defined(__SSE2__)
  // Sixteen pairs at a time, of which the scan looks at every third: bits 0, 3, ..., 15.
  constexpr int kExamined = 0x9249;
  for (; pair + 17 <= last; pair += 18) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pair));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pair + 1));
    const int equal = _mm_movemask_epi8(_mm_cmpeq_epi8(first, second)) & kExamined;
    if (equal != 0) return pair + std::countr_zero(static_cast<unsigned>(equal));
  }
#endif
  while (pair + 1 < last && in[pair] != in[pair + 1]) pair += 3;
  return pair;
}

// Byte-wise views of a row, eight bytes at a time: the bytes of a little-endian word are the
// row's bytes in memory order, so the lowest set byte of a word is the first in the row.
constexpr bool kWordScan = std::endian::native == std::endian::little;
constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t LoadWord(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The high bit of every zero byte of `word` (exact for the lowest one, which is all the
// scans below use).
std::uint64_t ZeroBytes(std::uint64_t word) { return (word - kLowBits) & ~word & kHighBits; }

// Skips bytes from `from` on while whether a[i] == b[i] is `equal`: the first byte where it is
// not, or length.
std::int32_t SkipWhile(const std::uint8_t* a, const std::uint8_t* b, std::int32_t from,
                       std::int32_t length, bool equal) {
  std::int32_t i = from;
  if constexpr (kWordScan) {
    for (; i + 8 <= length; i += 8) {
      const std::uint64_t diff = LoadWord(a + i) ^ LoadWord(b + i);
      // The bytes that end the stretch: differing ones while skipping equal bytes, equal
      // ones while skipping differing bytes.
      const std::uint64_t stops = equal ? diff : ZeroBytes(diff);
      if (stops != 0) return i + std::countr_zero(stops) / 8;
    }
  }
  while (i < length && (a[i] == b[i]) == equal) ++i;
  return i;
}

// The first byte from `from` on, before `last`, that is not `value`; `last` when all are.
std::int32_t RunEnd(const std::uint8_t* in, std::int32_t from, std::int32_t last,
                    std::uint8_t value) {
  std::int32_t i = from;
  if constexpr (kWordScan) {
    const std::uint64_t repeated = value * kLowBits;
    for (; i + 8 <= last; i += 8) {
      const std::uint64_t diff = LoadWord(in + i) ^ repeated;
      if (diff != 0) return i + std::countr_zero(diff) / 8;
    }
  }
  while (i < last && in[i] == value) ++i;
  return i;
}

// One bit per byte of a[0..64) and b[0..64): set where they differ.
std::uint64_t DifferingBytes64(const std::uint8_t* a, const std::uint8_t* b) {
#if defined(__SSE2__)
  std::uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
    const auto equal = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    mask |= std::uint64_t{~equal & 0xFFFFu} << (16 * k);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) mask |= std::uint64_t{a[k] != b[k]} << k;
  return mask;
#endif
}

// The fewest bytes the delta form of `row` against `seed` can take: each differing byte, and
// one command byte for every eight bytes of a run of them (offset bytes left out). Lets a row
// that cannot come out shorter than another form skip the encoding.
std::int64_t DeltaRowLowerBound(const std::uint8_t* row, const std::uint8_t* seed,
                                std::int32_t length) {
  std::int64_t bound = 0;
  std::uint64_t lastDiffering = 0, lastHeads = 0;  // of the previous 64 bytes
  for (std::int32_t i = 0; i < length; i += 64) {
    std::uint64_t d = 0;
    if (length - i >= 64) {
      d = DifferingBytes64(row + i, seed + i);
    } else {
      for (std::int32_t k = 0; i + k < length; ++k)
        d |= std::uint64_t{row[i + k] != seed[i + k]} << k;
    }
    // Bit p of `before(s)` says whether byte p - s differs.
    const auto before = [&](int s) { return (d << s) | (lastDiffering >> (64 - s)); };
    const std::uint64_t starts = d & ~before(1);
    std::uint64_t sevenBefore = d;  // byte p and the seven before it all differ
    for (int s = 1; s < 8; ++s) sevenBefore &= before(s);
    // A command byte heads every eighth byte of a run, counted from the run's start.
    std::uint64_t heads = starts;
    for (;;) {
      const std::uint64_t next = starts | (((heads << 8) | (lastHeads >> 56)) & sevenBefore);
      if (next == heads) break;
      heads = next;
    }
    bound += std::popcount(d) + std::popcount(heads);
    lastDiffering = d;
    lastHeads = heads;
  }
  return bound;
}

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
  for (;;) {
    // The pair that ends at the last byte never matches: its second byte reads complemented.
    pair = NextEqualPair(input, pair, last);
    if (pair + 1 >= last) break;
    const std::uint8_t value = input[pair];
    std::int32_t start = pair;
    while (start > base && start > pair - 2 && at(start - 1) == value) --start;
    std::int32_t end = RunEnd(input, pair + 2, last, value);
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
  std::int32_t i = SkipWhile(row, seed, 0, length, true);
  while (i < length) {
    const std::int32_t start = i;
    i = SkipWhile(row, seed, i, length, false);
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
    if (i < length) i = SkipWhile(row, seed, i + 1, length, true);
  }
  return written;
}

namespace {

// The delta form of the row when it may come out shorter than `limit` bytes. A row whose delta
// form cannot is not encoded; its length is given as `limit`, so that it never wins.
std::int32_t EncodeDeltaRowBelow(std::uint8_t* output, const std::uint8_t* row,
                                 const std::uint8_t* seed, std::int32_t length,
                                 std::int32_t capacity, std::int32_t limit) {
  if (limit > 0 && row != nullptr && seed != nullptr && length > 0 &&
      DeltaRowLowerBound(row, seed, length) >= limit) {
    return limit;
  }
  return EncodeDeltaRow(output, row, seed, length, capacity);
}

}  // namespace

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
  // The unencoded form is always there: a delta form of its length or more is never sent.
  const std::int32_t length = EncodeDeltaRowBelow(output_.data(), row, seed_.data(), rowBytes_,
                                                  output_.capacity(), rowBytes_);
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
      !seed_.Allocate(bytes)) {
    SetLastError(ERROR_OUTOFMEMORY);
    return false;
  }
  rowLength_ = std::max(rowLength, 0);
  method_ = lastMethod_ = length_ = 0;
  chosen_ = seed_.get();
  return true;
}

bool CompressRow(const std::uint8_t* row, std::int32_t length, CompressionRecord& record) noexcept {
  if (row == nullptr || length < 0 || length > record.rowLength_ || !record.seed_) return false;
  const std::int32_t capacity = 2 * length;
  const std::int32_t packed = EncodePackBits(record.packBits_.get(), capacity, row, length);
  // Delta row wins only below both the unencoded length and PackBits.
  const std::int32_t limit = packed >= 0 && packed < length ? packed : length;
  const std::int32_t delta =
      EncodeDeltaRowBelow(record.delta_.get(), row, record.seed_.get(), length, capacity, limit);
  // The seed takes the row whatever form carries it, and holds the unencoded form.
  std::memcpy(record.seed_.get(), row, static_cast<std::size_t>(length));
  const auto n = static_cast<std::uint32_t>(length);
  if (static_cast<std::uint32_t>(delta) < n && delta < packed && delta != -1) {
    record.method_ = kCompressionDeltaRow;
    record.length_ = delta;
    record.chosen_ = record.delta_.get();
  } else if (static_cast<std::uint32_t>(packed) < n) {
    record.method_ = kCompressionPackBits;
    record.length_ = packed;
    record.chosen_ = record.packBits_.get();
  } else {
    record.method_ = kCompressionNone;
    record.length_ = length;
    record.chosen_ = record.seed_.get();
  }
  return true;
}

bool SendCompressedRow(PDEVOBJ devobj, CompressionRecord& record) noexcept {
  if (record.method_ != record.lastMethod_) {
    if (!SetCompressionMethod(devobj, record.method_)) return false;
    record.lastMethod_ = record.method_;
  }
  return TransferRasterRow(devobj, record.chosen_, record.length_);
}

}  // namespace vq
