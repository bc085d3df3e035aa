#include "cups/RasterPages.h"

#include <cups/raster.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "render/PageSurface.h"

namespace vq::cups {
namespace {

struct ReadContext {
  const ReadFunction* read;
  bool ended = false;
  bool failed = false;
};

ssize_t ReadCallback(void* context, unsigned char* buffer, size_t length) {
  auto* c = static_cast<ReadContext*>(context);
  const ssize_t n = (*c->read)(buffer, length);
  if (n == 0) c->ended = true;
  if (n < 0) c->failed = true;
  return n;
}

struct RasterCloser {
  void operator()(cups_raster_t* r) const { cupsRasterClose(r); }
};

// How the rows of a page become bitmap pixels.
enum class PixelKind { Rgb24, Cmyk32, Grey8, Black8, Grey1, Black1 };

std::optional<PixelKind> KindOf(const cups_page_header2_t& h) {
  if (h.cupsColorOrder != CUPS_ORDER_CHUNKED) return std::nullopt;
  const unsigned bits = h.cupsBitsPerColor, pixel = h.cupsBitsPerPixel;
  switch (h.cupsColorSpace) {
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
  return kind == PixelKind::Black8 || kind == PixelKind::Black1 || kind == PixelKind::Cmyk32 ? 0x00
                                                                                             : 0xFF;
}

// A band of rows (each `rowBytes` long, of which `columns` pixels are kept) as a bitmap.
host::ImageSpec BandImage(PixelKind kind, const std::vector<std::uint8_t>& rows, size_t rowBytes,
                          LONG columns, LONG count) {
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
    const std::uint8_t* in = rows.data() + static_cast<size_t>(y) * rowBytes;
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
      std::memcpy(out, in, static_cast<size_t>((columns * bitsPerPixel + 7) / 8));
      // Pixels past the kept columns in the last byte take the white of the page.
      if (bitsPerPixel == 1 && columns % 8 != 0) {
        const auto keep = static_cast<std::uint8_t>(0xFF << (8 - columns % 8));
        std::uint8_t& last = out[columns / 8];
        last = kind == PixelKind::Grey1 ? (last | static_cast<std::uint8_t>(~keep)) : (last & keep);
      }
    }
  }
  return image;
}

bool AllWhite(const std::vector<std::uint8_t>& rows, size_t rowBytes, LONG count, size_t keep,
              std::uint8_t white) {
  for (LONG y = 0; y < count; ++y) {
    const std::uint8_t* row = rows.data() + static_cast<size_t>(y) * rowBytes;
    if (std::any_of(row, row + keep, [white](std::uint8_t b) { return b != white; })) {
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
              std::to_string(h.cupsColorSpace) + ", " + std::to_string(h.cupsBitsPerColor) +
              " bits per colour, order " + std::to_string(h.cupsColorOrder) + ")";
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
    const LONG dpi = geometry_.resolution;
    const bool sameResolution = xdpi == dpi && ydpi == dpi;
    // The raster's columns and rows that land on the paper.
    const LONG columns =
        std::min<LONG>(static_cast<LONG>(h.cupsWidth),
                       static_cast<LONG>((geometry_.width * 1LL * xdpi + dpi - 1) / dpi));
    const LONG rowsOnPaper =
        std::min<LONG>(static_cast<LONG>(h.cupsHeight),
                       static_cast<LONG>((geometry_.height * 1LL * ydpi + dpi - 1) / dpi));
    const size_t rowBytes = h.cupsBytesPerLine;
    const size_t keep = (static_cast<size_t>(columns) * h.cupsBitsPerPixel + 7) / 8;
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
      const LONG shown = std::min(count, rowsOnPaper - top);
      if (shown <= 0 || columns <= 0 || AllWhite(rows, rowBytes, shown, keep, WhiteByte(*kind))) {
        continue;
      }
      host::PageCall call;
      call.kind = host::PageCall::Kind::Draw;
      host::DrawCall& draw = call.draw;
      draw.source = BandImage(*kind, rows, rowBytes, columns, shown);
      if (sameResolution) {
        draw.kind = host::DrawCall::Kind::CopyBits;
        draw.target = {0, top, columns, top + shown};
      } else {
        draw.kind = host::DrawCall::Kind::StretchBlt;
        draw.sourceRect = {0, 0, columns, shown};
        draw.target = {0, static_cast<LONG>(top * 1LL * dpi / ydpi),
                       static_cast<LONG>(columns * 1LL * dpi / xdpi),
                       static_cast<LONG>((top + shown) * 1LL * dpi / ydpi)};
        if (draw.target.bottom <= draw.target.top || draw.target.right <= 0) continue;
      }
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
  const DEVMODEW& dm = job.devmode.publicDevmode;
  // Selecting the paper option gave the devmode the paper's size.
  LONG width = dm.dmPaperWidth, length = dm.dmPaperLength;
  if (dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(width, length);
  PageGeometry geometry;
  geometry.resolution = job.description.resolution > 0 ? job.description.resolution : 600;
  geometry.width = static_cast<LONG>(std::max<LONG>(width, 0) * 1LL * geometry.resolution / 254);
  geometry.height = static_cast<LONG>(std::max<LONG>(length, 0) * 1LL * geometry.resolution / 254);
  return geometry;
}

RasterPages ReadRasterPages(const ReadFunction& read, const PageGeometry& geometry) {
  RasterPages result;
  ReadContext context{&read};
  std::unique_ptr<cups_raster_t, RasterCloser> raster(
      cupsRasterOpenIO(ReadCallback, &context, CUPS_RASTER_READ));
  if (!raster) {
    result.fault =
        context.failed ? "the document cannot be read" : "the document is not a CUPS raster stream";
    return result;
  }
  PageReader reader(raster.get(), geometry);
  cups_page_header2_t header;
  for (int number = 1;; ++number) {
    if (cupsRasterReadHeader2(raster.get(), &header) == 0) {
      // The stream ends cleanly where the input ends between pages; anything else that stops
      // the header is damage.
      if (context.failed) {
        result.fault = "the document cannot be read after page " + std::to_string(number - 1);
      } else if (!context.ended) {
        result.fault = "page " + std::to_string(number) + " has a damaged raster header";
      }
      return result;
    }
    host::Page page;
    if (!reader.Read(header, number, page, result.fault)) return result;
    result.pages.push_back(std::move(page));
  }
}

}  // namespace vq::cups
