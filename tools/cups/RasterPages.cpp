#include "cups/RasterPages.h"

#include <cups/raster.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "PdfPrint.h"
#include "render/PageSurface.h"

namespace vq::cups {
namespace {

struct ReadContext {
  const ReadFunction* read;
  bool ended = false;
  bool failed = false;
  // While a page header is read: what the reader asked for first and what it was given. A
  // header that was not asked for whole had bytes of it read ahead already.
  bool inHeader = false;
  size_t headerFirstAsk = 0;
  size_t headerGiven = 0;
  unsigned char sync[4] = {};
  size_t syncRead = 0;

  // How many bytes a page header has: version 1 streams have the shorter header.
  size_t HeaderSize() const {
    const bool v1 = std::memcmp(sync, "RaSt", 4) == 0 || std::memcmp(sync, "tSaR", 4) == 0;
    return v1 ? sizeof(cups_page_header_t) : sizeof(cups_page_header2_t);
  }
};

ssize_t ReadCallback(void* context, unsigned char* buffer, size_t length) {
  auto* c = static_cast<ReadContext*>(context);
  const ssize_t n = (*c->read)(buffer, length);
  if (n == 0) c->ended = true;
  if (n < 0) c->failed = true;
  for (ssize_t i = 0; i < n && c->syncRead < sizeof c->sync; ++i)
    c->sync[c->syncRead++] = buffer[i];
  if (c->inHeader) {
    if (c->headerFirstAsk == 0) c->headerFirstAsk = length;
    if (n > 0) c->headerGiven += static_cast<size_t>(n);
  }
  return n;
}

// Lets a unique_ptr close the stream on every way out of ReadRasterPages.
struct RasterCloser {
  void operator()(cups_raster_t* r) const { cupsRasterClose(r); }
};

// How the rows of a page become bitmap pixels.
enum class PixelKind { Rgb24, Cmyk32, Grey8, Black8, Grey1, Black1 };

// An enumerated field of a header as the stream holds it: any 32-bit value, which need not be
// one the enumeration names.
template <typename Field>
unsigned RawField(const cups_page_header2_t& h, size_t offset) {
  static_assert(sizeof(Field) == sizeof(unsigned));
  unsigned value = 0;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&h) + offset, sizeof value);
  return value;
}

unsigned ColourSpaceOf(const cups_page_header2_t& h) {
  return RawField<cups_cspace_t>(h, offsetof(cups_page_header2_t, cupsColorSpace));
}
unsigned ColourOrderOf(const cups_page_header2_t& h) {
  return RawField<cups_order_t>(h, offsetof(cups_page_header2_t, cupsColorOrder));
}

std::optional<PixelKind> KindOf(const cups_page_header2_t& h) {
  if (ColourOrderOf(h) != CUPS_ORDER_CHUNKED) return std::nullopt;
  const unsigned bits = h.cupsBitsPerColor, pixel = h.cupsBitsPerPixel;
  switch (ColourSpaceOf(h)) {
    case CUPS_CSPACE_RGB:
    case CUPS_CSPACE_SRGB:
    case CUPS_CSPACE_ADOBERGB:
      if (bits == 8 && pixel == 24) return PixelKind::Rgb24;
      break;
    case CUPS_CSPACE_CMYK:
      if (bits == 8 && pixel == 32) return PixelKind::Cmyk32;
      break;
    case CUPS_CSPACE_W:
    case CUPS_CSPACE_SW:
      if (bits == 8 && pixel == 8) return PixelKind::Grey8;
      if (bits == 1 && pixel == 1) return PixelKind::Grey1;
      break;
    case CUPS_CSPACE_K:
      if (bits == 8 && pixel == 8) return PixelKind::Black8;
      if (bits == 1 && pixel == 1) return PixelKind::Black1;
      break;
    default:
      break;
  }
  return std::nullopt;
}

// The byte a white pixel has in the row data.
std::uint8_t WhiteByte(PixelKind kind) {
  // K and CMYK count ink, so zero is bare paper; W and RGB count light, so white has all bits set.
  // This also holds at 1 bit, where one byte is eight white pixels.
  return kind == PixelKind::Black8 || kind == PixelKind::Black1 || kind == PixelKind::Cmyk32 ? 0x00
                                                                                             : 0xFF;
}

// A band of rows (each `rowBytes` long, of which `columns` pixels are kept) as a bitmap.
host::ImageSpec BandImage(PixelKind kind, const std::uint8_t* rows, size_t rowBytes,
                          LONG firstColumn, LONG columns, LONG count) {
  host::ImageSpec image;
  image.width = columns;
  image.height = count;
  const auto grey = [](bool inverted) {
    std::vector<ULONG> palette(256);
    for (ULONG i = 0; i < 256; ++i) {
      const ULONG v = inverted ? 255 - i : i;
      palette[i] = v | v << 8 | v << 16;
    }
    return palette;
  };
  int bitsPerPixel = 8;
  switch (kind) {
    case PixelKind::Rgb24:
    case PixelKind::Cmyk32:
      image.format = BMF_24BPP;
      bitsPerPixel = 24;
      break;
    case PixelKind::Grey8:
    case PixelKind::Black8:
      image.format = BMF_8BPP;
      image.palette = grey(kind == PixelKind::Black8);
      break;
    case PixelKind::Grey1:
    case PixelKind::Black1:
      image.format = BMF_1BPP;
      bitsPerPixel = 1;
      image.palette = kind == PixelKind::Grey1 ? std::vector<ULONG>{0x000000, 0xFFFFFF}
                                               : std::vector<ULONG>{0xFFFFFF, 0x000000};
      break;
  }
  image.stride = static_cast<LONG>(((columns * bitsPerPixel + 31) / 32) * 4);
  image.bits.assign(static_cast<size_t>(image.stride) * static_cast<size_t>(count), 0);
  for (LONG y = 0; y < count; ++y) {
    const std::uint8_t* row = rows + static_cast<size_t>(y) * rowBytes;
    const std::uint8_t* in = row + static_cast<size_t>(firstColumn) * bitsPerPixel / 8;
    std::uint8_t* out = image.bits.data() + static_cast<size_t>(y) * image.stride;
    if (kind == PixelKind::Rgb24) {
      for (LONG x = 0; x < columns; ++x) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      }
    } else if (kind == PixelKind::Cmyk32) {
      for (LONG x = 0; x < columns; ++x) {
        const int k = in[4 * x + 3];
        for (int c = 0; c < 3; ++c) {
          out[3 * x + 2 - c] = static_cast<std::uint8_t>(255 - std::min(255, in[4 * x + c] + k));
        }
      }
    } else {
      const size_t bytes = static_cast<size_t>((columns * bitsPerPixel + 7) / 8);
      if (bitsPerPixel == 1 && firstColumn % 8 != 0) {
        // The surface starts inside a byte of the raster row: each byte is made of two, shifted.
        const unsigned shift = static_cast<unsigned>(firstColumn % 8);
        const size_t first = static_cast<size_t>(firstColumn / 8);
        const size_t last = rowBytes - 1;
        for (size_t i = 0; i < bytes; ++i) {
          const unsigned high = row[first + i];
          const unsigned low = first + i < last ? row[first + i + 1] : 0u;
          out[i] = static_cast<std::uint8_t>(high << shift | low >> (8 - shift));
        }
      } else {
        std::memcpy(out, in, bytes);
      }
      // Pixels past the kept columns in the last byte take the white of the page.
      if (bitsPerPixel == 1 && columns % 8 != 0) {
        const auto keep = static_cast<std::uint8_t>(0xFF << (8 - columns % 8));
        std::uint8_t& end = out[columns / 8];
        end = kind == PixelKind::Grey1 ? (end | static_cast<std::uint8_t>(~keep)) : (end & keep);
      }
    }
  }
  return image;
}

// Compares whole bytes in [first, end) of each row. At 1 bit an edge byte can also hold pixels
// outside the surface; if one is not white, the band is merely sent without need.
bool AllWhite(const std::uint8_t* rows, size_t rowBytes, LONG count, size_t first, size_t end,
              std::uint8_t white) {
  for (LONG y = 0; y < count; ++y) {
    const std::uint8_t* row = rows + static_cast<size_t>(y) * rowBytes;
    if (std::any_of(row + first, row + end, [white](std::uint8_t b) { return b != white; })) {
      return false;
    }
  }
  return true;
}

class PageReader {
 public:
  PageReader(cups_raster_t* raster, const PageGeometry& geometry)
      : raster_(raster), geometry_(geometry) {}

  // Reads the page whose header is `h`; false with `fault` set when its rows are damaged.
  bool Read(const cups_page_header2_t& h, int number, host::Page& page, std::string& fault) {
    const auto kind = KindOf(h);
    if (!kind) {
      fault = "page " + std::to_string(number) +
              " has a raster format the printer does not take"
              " (colour space " +
              std::to_string(ColourSpaceOf(h)) + ", " + std::to_string(h.cupsBitsPerColor) +
              " bits per colour, " + std::to_string(h.cupsBitsPerPixel) +
              " bits per pixel, order " + std::to_string(ColourOrderOf(h)) + ")";
      return false;
    }
    const LONG xdpi = static_cast<LONG>(h.HWResolution[0]);
    const LONG ydpi = static_cast<LONG>(h.HWResolution[1]);
    if (xdpi <= 0 || ydpi <= 0 || xdpi > host::render::kMaxResolution ||
        ydpi > host::render::kMaxResolution || h.cupsWidth == 0 || h.cupsHeight == 0 ||
        h.cupsWidth > 100000 || h.cupsHeight > 100000) {
      fault = "page " + std::to_string(number) + " has a resolution or size out of range";
      return false;
    }
    // The rows are read as the header says they are long; a length that does not hold the
    // width's pixels would have the pixels past it read from outside the row.
    const size_t rowNeeds = (static_cast<size_t>(h.cupsWidth) * h.cupsBitsPerPixel + 7) / 8;
    if (h.cupsBytesPerLine != rowNeeds) {
      fault = "page " + std::to_string(number) + " has rows of " +
              std::to_string(h.cupsBytesPerLine) + " bytes, but its " +
              std::to_string(h.cupsWidth) + " pixels of " + std::to_string(h.cupsBitsPerPixel) +
              " bits need " + std::to_string(rowNeeds);
      return false;
    }
    const LONG dpi = geometry_.resolution;
    const bool sameResolution = xdpi == dpi && ydpi == dpi;
    // The raster covers the paper; the surface is its printable part. Raster columns and rows
    // [x0, x1) and [y0, y1) land on it.
    const auto toRaster = [dpi](LONG device, LONG rasterDpi) {
      return static_cast<LONG>(device * 1LL * rasterDpi / dpi);
    };
    const auto toDevice = [dpi](LONG raster, LONG rasterDpi) {
      return static_cast<LONG>(raster * 1LL * dpi / rasterDpi);
    };
    const LONG x0 = toRaster(geometry_.offsetX, xdpi);
    const LONG x1 = std::min<LONG>(static_cast<LONG>(h.cupsWidth),
                                   toRaster(geometry_.offsetX + geometry_.width, xdpi));
    const LONG y0 = toRaster(geometry_.offsetY, ydpi);
    const LONG y1 = std::min<LONG>(static_cast<LONG>(h.cupsHeight),
                                   toRaster(geometry_.offsetY + geometry_.height, ydpi));
    const size_t rowBytes = h.cupsBytesPerLine;
    const size_t firstByte = static_cast<size_t>(std::max<LONG>(x0, 0)) * h.cupsBitsPerPixel / 8;
    const size_t endByte =
        (static_cast<size_t>(std::max<LONG>(x1, 0)) * h.cupsBitsPerPixel + 7) / 8;
    std::vector<std::uint8_t> rows(rowBytes * kBandRows);

    for (LONG top = 0; top < static_cast<LONG>(h.cupsHeight); top += kBandRows) {
      const LONG count = std::min<LONG>(kBandRows, static_cast<LONG>(h.cupsHeight) - top);
      for (LONG y = 0; y < count; ++y) {
        if (cupsRasterReadPixels(raster_, rows.data() + static_cast<size_t>(y) * rowBytes,
                                 static_cast<unsigned>(rowBytes)) != rowBytes) {
          fault = "page " + std::to_string(number) + " ends at row " + std::to_string(top + y) +
                  " of its " + std::to_string(h.cupsHeight);
          return false;
        }
      }
      const LONG a = std::max(top, y0), b = std::min(top + count, y1);
      if (b <= a || x1 <= x0) continue;
      const std::uint8_t* first = rows.data() + static_cast<size_t>(a - top) * rowBytes;
      if (AllWhite(first, rowBytes, b - a, firstByte, endByte, WhiteByte(*kind))) continue;
      host::PageCall call;
      call.kind = host::PageCall::Kind::Draw;
      host::DrawCall& draw = call.draw;
      draw.source = BandImage(*kind, first, rowBytes, x0, x1 - x0, b - a);
      const RECTL target = {
          toDevice(x0, xdpi) - geometry_.offsetX, toDevice(a, ydpi) - geometry_.offsetY,
          toDevice(x1, xdpi) - geometry_.offsetX, toDevice(b, ydpi) - geometry_.offsetY};
      if (sameResolution) {
        draw.kind = host::DrawCall::Kind::CopyBits;
      } else {
        draw.kind = host::DrawCall::Kind::StretchBlt;
        draw.sourceRect = {0, 0, x1 - x0, b - a};
        if (target.bottom <= target.top || target.right <= target.left) continue;
      }
      draw.target = target;
      page.calls.push_back(std::move(call));
    }
    return true;
  }

 private:
  cups_raster_t* raster_;
  PageGeometry geometry_;
};

}  // namespace

PageGeometry GeometryOf(const host::JobSpec& job) {
  const input::PageGeometry page = input::GeometryFor(job, input::PageSize{});
  PageGeometry geometry;
  // PageReader divides by this value, so a job without a positive resolution gets 600 instead of
  // zero.
  geometry.resolution = job.description.resolution > 0 ? job.description.resolution : 600;
  geometry.width = page.surfaceWidth;
  geometry.height = page.surfaceHeight;
  geometry.offsetX = static_cast<LONG>(page.originX);
  geometry.offsetY = static_cast<LONG>(page.originY);
  return geometry;
}

struct RasterReader::State {
  explicit State(ReadFunction function) : read(std::move(function)) { context.read = &read; }
  ReadFunction read;
  ReadContext context{};
  std::unique_ptr<cups_raster_t, RasterCloser> raster;
  std::optional<PageReader> pages;
  int number = 0;
  bool opened = false;
  bool done = false;
  std::string fault;
};

RasterReader::RasterReader(ReadFunction read, const PageGeometry& geometry)
    : state_(std::make_unique<State>(std::move(read))), geometry_(geometry) {}

RasterReader::~RasterReader() = default;

const std::string& RasterReader::fault() const { return state_->fault; }

bool RasterReader::Next(host::Page& page) {
  State& s = *state_;
  if (s.done) return false;
  s.done = true;  // until a page is read whole
  if (!s.opened) {
    s.opened = true;
    s.raster.reset(cupsRasterOpenIO(ReadCallback, &s.context, CUPS_RASTER_READ));
    if (!s.raster) {
      s.fault = s.context.failed ? "the document cannot be read"
                                 : "the document is not a CUPS raster stream";
      return false;
    }
    s.pages.emplace(s.raster.get(), geometry_);
  }
  const int number = ++s.number;
  cups_page_header2_t header;
  s.context.inHeader = true;
  s.context.headerFirstAsk = s.context.headerGiven = 0;
  const unsigned got = cupsRasterReadHeader2(s.raster.get(), &header);
  s.context.inHeader = false;
  if (got == 0) {
    // The stream ends cleanly where the input ends between pages: the header was asked for
    // whole and not one byte of it came. Anything else that stops the header is damage, a
    // header cut short among it.
    const bool between = s.context.ended && s.context.headerGiven == 0 &&
                         s.context.headerFirstAsk == s.context.HeaderSize();
    if (s.context.failed) {
      s.fault = "the document cannot be read after page " + std::to_string(number - 1);
    } else if (!between) {
      s.fault = "page " + std::to_string(number) + " has a damaged raster header";
    }
    return false;
  }
  page = host::Page{};
  if (!s.pages->Read(header, number, page, s.fault)) {
    page = host::Page{};
    return false;
  }
  s.done = false;
  return true;
}

RasterPages ReadRasterPages(const ReadFunction& read, const PageGeometry& geometry) {
  RasterPages result;
  RasterReader reader(read, geometry);
  for (host::Page page; reader.Next(page);) result.pages.push_back(std::move(page));
  result.fault = reader.fault();
  return result;
}

}  // namespace vq::cups
