/*
 * Holds one band of a page as white-initialised pixels and turns its grey rows into printer bits.
 * Create validates the spec, installs a default halftone and starts band 0, which allocates the
 * pixels. Drawing code writes through Pixel and reports the rectangle to AddDrawnArea;
 * TakeDrawnArea then hands over what has gathered. The per-row record of touched columns outlives
 * that hand-over and lasts until StartBand, which uses it to whiten only what changed.
 */
#include "render/PageSurface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vq::host::render {

RECTL Intersect(const RECTL& a, const RECTL& b) {
  RECTL r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
  // Every empty result becomes the same zero rectangle, so callers never see inverted edges from
  // disjoint inputs.
  if (IsEmpty(r)) return {0, 0, 0, 0};
  return r;
}

RECTL Union(const RECTL& a, const RECTL& b) {
  // An empty operand is skipped rather than merged; otherwise {0, 0, 0, 0} would stretch the
  // result to the page origin.
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

RECTL Ordered(const RECTL& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

std::unique_ptr<PageSurface> PageSurface::Create(const SurfaceSpec& spec, std::string* error) {
  if (!Check(spec, error)) return nullptr;
  std::unique_ptr<PageSurface> surface(new PageSurface(spec));
  // DitherBlack and DitherRow index halftone_ unchecked, so a pattern must be in place before the
  // surface is handed out.
  surface->UseOrderedDither();
  surface->StartBand(0);
  return surface;
}

bool PageSurface::Check(const SurfaceSpec& spec, std::string* error) {
  auto fail = [&](const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
  };
  if (spec.resolution <= 0 || spec.resolution > kMaxResolution) {
    return fail("resolution " + std::to_string(spec.resolution) + " dpi is outside 1 to " +
                std::to_string(kMaxResolution));
  }
  if (spec.width <= 0 || spec.height <= 0) {
    return fail("page surface of " + std::to_string(spec.width) + " x " +
                std::to_string(spec.height) + " pixels is empty");
  }
  if (spec.bands < 1 || spec.bands > spec.height) {
    return fail(std::to_string(spec.bands) + " bands do not fit a page of " +
                std::to_string(spec.height) + " rows");
  }
  // The bands test above has to come first, since it guarantees a positive strip height here. The
  // product is formed in 64 bits so that a huge page is rejected instead of wrapping below the
  // limit.
  const std::uint64_t bandRows = static_cast<std::uint64_t>(BandRows(spec.height, spec.bands));
  const std::uint64_t bytes =
      static_cast<std::uint64_t>(spec.width) * bandRows * (spec.colour ? 3u : 1u);
  if (bytes > kMaxSurfaceBytes) {
    return fail("page surface of " + std::to_string(spec.width) + " x " +
                std::to_string(spec.height) + " pixels at " + std::to_string(spec.resolution) +
                " dpi needs " + std::to_string(bytes >> 20) + " MiB, more than the " +
                std::to_string(kMaxSurfaceBytes >> 20) + " MiB the host allows");
  }
  return true;
}

bool PageSurface::StartBand(int index) {
  if (index < 0 || index >= spec_.bands) return false;
  const LONG rows = BandRows(spec_.height, spec_.bands);
  // touched_ is in page rows of the band being left, while touchedRows_ is indexed from that
  // band's top, so the old top is kept before bandTop_ moves.
  const LONG oldTop = bandTop_;
  band_ = index;
  bandTop_ = rows * index;
  // Rounding the strip height up can use the page up early: 5 rows in 4 bands give strips of 2,
  // with heights 2, 2, 1 and 0.
  bandHeight_ = std::max<LONG>(std::min(rows, spec_.height - bandTop_), 0);
  const size_t bytes =
      static_cast<size_t>(spec_.width) * static_cast<size_t>(bandHeight_) * channels();
  // The width is fixed, so equal bytes mean equal rows and the buffer can be reused. This relies
  // on all drawing being reported to AddDrawnArea; an unreported pixel would show up in the next
  // band.
  if (pixels_.size() == bytes) {
    // Only what was drawn since the band's start is not white, row by row: the rest stays as
    // it is (a rule at the top of a page and one at its foot leave the rows between white).
    const size_t stride = static_cast<size_t>(spec_.width) * channels();
    for (LONG y = touched_.top; y < touched_.bottom; ++y) {
      const LONG row = y - oldTop;
      if (row < 0 || static_cast<size_t>(row) >= touchedRows_.size() ||
          static_cast<size_t>(row) * stride >= bytes) {
        continue;
      }
      const auto [left, right] = touchedRows_[static_cast<size_t>(row)];
      if (left >= right) continue;
      std::fill_n(pixels_.data() + static_cast<size_t>(row) * stride +
                      static_cast<size_t>(left) * channels(),
                  static_cast<size_t>(right - left) * channels(), BYTE{0xFF});
    }
  } else {
    pixels_.assign(bytes, 0xFF);
  }
  touchedRows_.assign(static_cast<size_t>(bandHeight_), {0, 0});
  drawn_ = {0, 0, 0, 0};
  touched_ = {0, 0, 0, 0};
  return true;
}

// Leaves drawn_ and the touched columns alone, so an area already recorded as drawn still counts
// as drawn after it is cleared.
void PageSurface::Clear(const RECTL& area) {
  const RECTL r = Intersect(area, BandRect());
  if (IsEmpty(r)) return;
  const size_t bytes = static_cast<size_t>(r.right - r.left) * channels();
  for (LONG y = r.top; y < r.bottom; ++y) std::fill_n(Pixel(r.left, y), bytes, BYTE{0xFF});
}

void PageSurface::RgbBytes(BYTE red, BYTE green, BYTE blue, BYTE* out) const {
  // The empty palette keeps the packed value from being taken as an index on a device with a
  // palette.
  DeviceColourBytes({}, spec_.colour, ULONG{red} | ULONG{green} << 8 | ULONG{blue} << 16, out);
}

void PageSurface::DeviceColourBytes(const std::vector<ULONG>& palette, bool colour, ULONG value,
                                    BYTE* out) {
  // An index past the palette's end gives black.
  if (!palette.empty()) value = value < palette.size() ? palette[value] : 0;
  const BYTE red = static_cast<BYTE>(value), green = static_cast<BYTE>(value >> 8),
             blue = static_cast<BYTE>(value >> 16);
  if (colour) {
    out[0] = red;
    out[1] = green;
    out[2] = blue;
    return;
  }
  // The weights add up to 1000 and the 500 rounds to nearest: white stays 255 and pure red becomes
  // 76.
  out[0] = static_cast<BYTE>((red * 299u + green * 587u + blue * 114u + 500u) / 1000u);
}

void PageSurface::DeviceColourBytes(ULONG colour, BYTE* out) const {
  DeviceColourBytes(palette_, spec_.colour, colour, out);
  // The test is on the converted bytes, so on a grey surface a near-white such as (255, 255, 254),
  // which rounds to 255, is lowered too.
  if (drawnWhiteOpaque_ && std::all_of(out, out + channels(), [](BYTE b) { return b == 0xFF; }))
    std::fill(out, out + channels(), BYTE{0xFE});
}

// The host's own halftone: a 16 x 16 ordered dither whose thresholds 0..255 give every grey
// its own share of black pixels; white prints none and black all.
void PageSurface::UseOrderedDither() {
  halftoneWidth_ = halftoneHeight_ = 16;
  halftone_.assign(256, 0);
  for (unsigned y = 0; y < 16; ++y) {
    for (unsigned x = 0; x < 16; ++x) {
      unsigned value = 0;
      unsigned xy = x ^ y;
      for (unsigned bit = 0; bit < 4; ++bit) {
        // Interleaves the bits of x ^ y and y, lowest first, so neighbouring pixels get distant
        // thresholds: the top-left 2 x 2 cells are 0, 128 over 192, 64. Each value 0 to 255 occurs
        // once, so grey 128 prints black in 127 of 256 cells.
        value = (value << 2) | (((xy >> bit) & 1u) << 1) | ((y >> bit) & 1u);
      }
      halftone_[y * 16 + x] = static_cast<BYTE>(value);
    }
  }
  // No grey is below the threshold 0, so without this flag solid black would leave one white dot
  // in each tile.
  blackAtZero_ = true;
}

bool PageSurface::SetHalftonePattern(const BYTE* thresholds, DWORD width, DWORD height) {
  if (thresholds == nullptr || width == 0 || height == 0 || width > 256 || height > 256) {
    UseOrderedDither();
    return false;
  }
  halftoneWidth_ = width;
  halftoneHeight_ = height;
  halftone_.assign(thresholds, thresholds + static_cast<size_t>(width) * height);
  blackAtZero_ = false;  // a threshold of 0 keeps even black white, as the pattern asks
  return true;
}

// Reads one byte per pixel, so it suits grey surfaces only, and the whole run must lie in the
// current band.
void PageSurface::DitherRow(LONG left, LONG y, LONG width, BYTE* bits) const {
  const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
  std::fill_n(bits, bytes, BYTE{0});
  const BYTE* grey = Pixel(left, y);
  const BYTE* thresholds =
      halftone_.data() + static_cast<size_t>(y % halftoneHeight_) * halftoneWidth_;
  const LONG period = static_cast<LONG>(halftoneWidth_);
  for (LONG x = 0; x < width; x += 8) {
    const LONG end = std::min<LONG>(x + 8, width);
    // White never prints: eight white pixels are a white byte.
    if (end - x == 8) {
      std::uint64_t eight;
      std::memcpy(&eight, grey + x, sizeof eight);
      if (eight == ~std::uint64_t{0}) continue;
    }
    BYTE byte = 0;
    // The phase follows the page column, not the start of the run, so areas dithered separately
    // join without a seam. The output bits do count from `left`, highest bit first.
    LONG phase = (left + x) % period;
    for (LONG k = x; k < end; ++k) {
      const BYTE g = grey[k];
      if (g < thresholds[phase] || (g == 0 && blackAtZero_))
        byte |= static_cast<BYTE>(0x80u >> (k & 7));
      if (++phase == period) phase = 0;
    }
    bits[x >> 3] = byte;
  }
}

void PageSurface::AddDrawnArea(const RECTL& area) {
  const RECTL inBand = Intersect(area, BandRect());
  drawn_ = Union(drawn_, inBand);
  touched_ = Union(touched_, inBand);
  for (LONG y = inBand.top; y < inBand.bottom; ++y) {
    // Each row keeps a single span: drawing columns [10, 20) and then [100, 110) records [10,
    // 110), so Touched may also report the untouched gap.
    auto& [left, right] = touchedRows_[static_cast<size_t>(y - bandTop_)];
    if (left >= right) {
      left = inBand.left;
      right = inBand.right;
    } else {
      left = std::min(left, inBand.left);
      right = std::max(right, inBand.right);
    }
  }
}

// Resets only drawn_; touched_ and the row spans must survive for StartBand's whitening.
RECTL PageSurface::TakeDrawnArea() {
  const RECTL area = drawn_;
  drawn_ = {0, 0, 0, 0};
  return area;
}

}  // namespace vq::host::render
