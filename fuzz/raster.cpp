// Raster rows through the three row forms, decoded back as the printer would: PackBits and
// delta row into outputs of exactly the capacity they ask for, the chooser of the stretched
// image path, and the raster image sender on a surface made of the input. Whatever the rows,
// what is decoded is what was drawn.
//
// Input: a byte of flags (bit 0: the image sender, else the row encoders). For the encoders,
// two bytes of row length (1 to 1024), then the rows. For the image sender, the format (1 to
// 32 bits), width, height, four signed bytes moving the source rectangle's edges, a byte of
// options (bit 0: bottom-up, bit 1: trimmed edge, bit 2: scaled destination), then the pixels.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzDevice.h"
#include "plugin/raster/RasterDecoder.h"
#include "raster/RasterCommands.h"
#include "raster/RasterImage.h"
#include "raster/RowCompression.h"
#include "spool.h"

namespace vq::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string_view Text(const std::uint8_t* data, std::int32_t length) {
  return {reinterpret_cast<const char*>(data), static_cast<size_t>(length)};
}

// Decodes `encoded` over `start` twice, once with the bytes past the row zero and once with
// them 0xFF, so that a row that comes back short or long shows as well as a wrong byte.
template <typename Decode>
void ExpectRow(Decode decode, std::string_view encoded, const Bytes& start, const Bytes& row,
               const char* what) {
  for (std::uint8_t beyond : {0x00, 0xFF}) {
    Bytes decoded = start;
    if (decoded.empty()) decoded.assign(row.size(), beyond);
    decoded.push_back(beyond);
    if (!decode(encoded, decoded)) Finding(what);
    if (decoded.back() != beyond) Finding(what);
    decoded.pop_back();
    if (decoded != row) Finding(what);
  }
}

void RowEncoders(InputReader& reader) {
  const std::int32_t length = (reader.Byte() | reader.Byte() << 8) % 1024 + 1;
  const Bytes rest = reader.Rest();
  CompressionRecord record;
  if (!record.Setup(length)) Finding("no compression record");
  Bytes seed(static_cast<size_t>(length), 0);
  Bytes printerSeed = seed;
  for (size_t at = 0; at + static_cast<size_t>(length) <= rest.size() && at <= 64 * 1024;
       at += static_cast<size_t>(length)) {
    const Bytes row(rest.begin() + static_cast<std::ptrdiff_t>(at),
                    rest.begin() + static_cast<std::ptrdiff_t>(at) + length);

    Bytes packed(static_cast<size_t>(length + length / 32 + 1));
    const std::int32_t packedLength =
        EncodePackBits(packed.data(), static_cast<std::int32_t>(packed.size()), row.data(), length);
    if (packedLength < 0 || packedLength > static_cast<std::int32_t>(packed.size())) {
      Finding("PackBits refused a row its capacity holds");
    }
    ExpectRow(test::DecodePackBits, Text(packed.data(), packedLength), {}, row,
              "PackBits row decodes to other bytes");

    Bytes delta(static_cast<size_t>(length + length / 8 + 1));
    const std::int32_t deltaLength = EncodeDeltaRow(delta.data(), row.data(), seed.data(), length,
                                                    static_cast<std::int32_t>(delta.size()));
    // The delta encoder may refuse a row it cannot prove fits (the chooser then takes another
    // form); what it writes must fit and decode.
    if (deltaLength > static_cast<std::int32_t>(delta.size())) Finding("delta row too long");
    if (deltaLength >= 0) {
      ExpectRow(test::DecodeDeltaRow, Text(delta.data(), deltaLength), seed, row,
                "delta row decodes to other bytes");
    }
    seed = row;

    if (!CompressRow(row.data(), length, record)) Finding("chooser refused a row");
    if (record.length() < 0 || record.length() > length) Finding("chosen row longer than raw");
    const std::string_view chosen = Text(record.output(), record.length());
    if (record.method() == kCompressionNone) {
      if (chosen != Text(row.data(), length)) Finding("unencoded row differs");
    } else if (record.method() == kCompressionPackBits) {
      ExpectRow(test::DecodePackBits, chosen, {}, row, "chosen PackBits row differs");
    } else if (record.method() == kCompressionDeltaRow) {
      ExpectRow(test::DecodeDeltaRow, chosen, printerSeed, row, "chosen delta row differs");
    } else {
      Finding("chooser picked an unknown method");
    }
    printerSeed = row;
  }
}

constexpr std::int32_t kBits[] = {1, 4, 8, 16, 24, 32};

// The pixels of `rect` of a top-down bitmap, packed as a printer row, the bits past the last
// pixel zero.
// A 16-bit pixel's five-bit field as the eight bits the printer gets.
std::uint8_t Widen5(unsigned value) {
  value &= 0x1F;
  return static_cast<std::uint8_t>(value << 3 | value >> 2);
}

// The bits per pixel the printer receives: direct colour always goes as 24 bits.
std::int32_t BitsSent(std::int32_t bits) { return bits > 8 ? 24 : bits; }

Bytes PixelsOf(const Bytes& memory, std::int32_t stride, std::int32_t bits, const RECTL& rect,
               LONG row) {
  const LONG width = rect.right - rect.left;
  const std::int32_t sentBits = BitsSent(bits);
  Bytes out(static_cast<size_t>((std::int64_t{width} * sentBits + 7) / 8), 0);
  const std::uint8_t* line = memory.data() + static_cast<size_t>(row) * stride;
  for (LONG x = 0; x < width; ++x) {
    if (bits == 16) {
      const std::uint8_t* p = line + (rect.left + x) * 2;
      const unsigned value = p[0] | unsigned{p[1]} << 8;
      out[x * 3] = Widen5(value);
      out[x * 3 + 1] = Widen5(value >> 5);
      out[x * 3 + 2] = Widen5(value >> 10);
      continue;
    }
    if (bits == 32) {
      std::copy_n(line + (rect.left + x) * 4, 3, out.begin() + x * 3);
      continue;
    }
    if (bits >= 8) {
      std::copy_n(line + (rect.left + x) * (bits / 8), bits / 8, out.begin() + x * (bits / 8));
      continue;
    }
    const std::int64_t from = std::int64_t{rect.left + x} * bits;
    const unsigned value = (line[from / 8] >> (8 - bits - from % 8)) & ((1u << bits) - 1);
    const std::int64_t to = std::int64_t{x} * bits;
    out[static_cast<size_t>(to / 8)] |= static_cast<std::uint8_t>(value << (8 - bits - to % 8));
  }
  return out;
}

Bytes WithoutPadding(Bytes row, std::int32_t width, std::int32_t bits) {
  const std::int64_t used = std::int64_t{width} * bits;
  if (used % 8 != 0 && !row.empty()) {
    row.back() &= static_cast<std::uint8_t>(0xFF << (8 - used % 8));
  }
  return row;
}

void ImageSender(InputReader& reader) {
  const std::uint8_t formatIndex = reader.Byte() % 6;
  const ULONG format = BMF_1BPP + formatIndex;
  const std::int32_t bits = kBits[formatIndex];
  const LONG width = reader.Byte() % 97;
  const LONG height = reader.Byte() % 41;
  const auto edge = [&] { return static_cast<LONG>(static_cast<std::int8_t>(reader.Byte())); };
  const LONG moveLeft = edge(), moveTop = edge(), moveRight = edge(), moveBottom = edge();
  const std::uint8_t options = reader.Byte();
  const bool bottomUp = (options & 1) != 0;
  const bool trim = (options & 2) != 0;
  const bool scaled = (options & 4) != 0;

  const auto stride = static_cast<std::int32_t>(AlignedRowLength(width, bits));
  Bytes memory = reader.Rest();  // top-down rows
  memory.resize(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
  // The surface's own memory, in its row order, of exactly its size.
  Bytes surfaceMemory(memory.size());
  for (LONG r = 0; r < height; ++r) {
    const LONG line = bottomUp ? height - 1 - r : r;
    std::copy_n(memory.begin() + r * stride, stride, surfaceMemory.begin() + line * stride);
  }
  SURFOBJ surface{};
  surface.sizlBitmap = SIZEL{width, height};
  surface.cjBits = static_cast<ULONG>(surfaceMemory.size());
  surface.pvBits = surfaceMemory.data();
  surface.pvScan0 =
      bottomUp && height > 0 ? surfaceMemory.data() + (height - 1) * stride : surfaceMemory.data();
  surface.lDelta = bottomUp ? -stride : stride;
  surface.iBitmapFormat = format;
  surface.iType = STYPE_BITMAP;
  BitmapView view{};
  if (!BitmapViewFromSurface(&surface, trim, &view)) return;

  const RECTL source{moveLeft, moveTop, width + moveRight, height + moveBottom};
  RECTL destination{7, 9, 7 + source.right - source.left, 9 + source.bottom - source.top};
  if (trim) {
    destination.right -= 1;
    destination.bottom -= 1;
  }
  if (scaled) {
    destination.right += (options >> 3) & 15;
    destination.bottom += (options >> 5) & 7;
  }

  FuzzDevice device;
  device.Create(kColorModeColour);
  if (!device.Enable()) return;
  device.devobj()->pPublicDM->dmPrintQuality = 600;
  device.device().spool().Clear();
  if (!SendRasterImage(device.devobj(), &destination, &view, &source, nullptr)) {
    Finding("the image was refused");
  }
  std::string error;
  const std::string spool = device.device().spool().Text();
  const auto blocks = test::DecodeRaster(spool, BitsSent(bits), &error);
  if (!error.empty()) Finding(error.c_str());
  for (const auto& block : blocks) {
    if (!block.ended) Finding("a raster block left open");
  }

  // A source inside the bitmap, unscaled, comes back pixel for pixel.
  const RECTL sent{source.left, source.top, source.right - (trim ? 1 : 0),
                   source.bottom - (trim ? 1 : 0)};
  const bool inside = sent.left >= 0 && sent.top >= 0 && sent.right <= width &&
                      sent.bottom <= height && sent.left < sent.right && sent.top < sent.bottom;
  if (!inside || scaled) return;
  if (blocks.size() != 1) Finding("not one raster block for the image");
  const auto& block = blocks[0];
  if (block.width != sent.right - sent.left || block.height != sent.bottom - sent.top ||
      block.rows.size() != static_cast<size_t>(block.height)) {
    Finding("the block's size is not the source's");
  }
  for (LONG r = 0; r < block.height; ++r) {
    if (WithoutPadding(block.rows[r], block.width, BitsSent(bits)) !=
        PixelsOf(memory, stride, bits, sent, sent.top + r)) {
      Finding("a row decodes to other pixels");
    }
  }
}

void Run(const std::uint8_t* data, size_t size) {
  InputReader reader(data, size);
  if ((reader.Byte() & 1) == 0) {
    RowEncoders(reader);
  } else {
    ImageSender(reader);
  }
}

}  // namespace
}  // namespace vq::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  vq::fuzz::Run(data, size);
  return 0;
}
