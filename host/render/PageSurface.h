// The host's page surface: the pixels of one page (or of the band being drawn) as the GDIINFO
// describes the device, 24-bit colour or grey for a monochrome page, with the halftone that
// turns grey into the printer's one bit, and the area drawn since it was last sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "win32/types.h"

namespace vq::host::render {

// The most the host gives one band of a page: a request beyond it is a bad job, not a page.
inline constexpr std::uint64_t kMaxSurfaceBytes = 512ull << 20;
inline constexpr LONG kMaxResolution = 2400;

struct SurfaceSpec {
  LONG width = 0;  // page pixels, as the paper at the resolution needs them
  LONG height = 0;
  LONG resolution = 600;  // dpi
  bool colour = false;
  int bands = 1;  // horizontal strips of equal height (the last takes the rest)
};

class PageSurface {
 public:
  // The surface of a page, its first band started; null with `error` set when the resolution
  // or the size is out of range or its bytes exceed kMaxSurfaceBytes.
  static std::unique_ptr<PageSurface> Create(const SurfaceSpec& spec, std::string* error);
  // Whether Create would make the surface, without making it; false with `error` set if not.
  static bool Check(const SurfaceSpec& spec, std::string* error);

  LONG width() const { return spec_.width; }
  LONG height() const { return spec_.height; }
  LONG resolution() const { return spec_.resolution; }
  bool colour() const { return spec_.colour; }
  // Bytes per pixel: 3 (red, green, blue) or 1 (grey, 255 white).
  int channels() const { return spec_.colour ? 3 : 1; }
  int bands() const { return spec_.bands; }

  // The band being drawn, in page rows [bandTop, bandBottom).
  LONG bandTop() const { return bandTop_; }
  LONG bandBottom() const { return bandTop_ + bandHeight_; }
  // The page rectangle the surface holds now.
  RECTL BandRect() const { return {0, bandTop_, spec_.width, bandTop_ + bandHeight_}; }
  int bandIndex() const { return band_; }
  // Starts band `index` (0 is the page's first), all white and nothing drawn (only what was
  // drawn is painted white again when the band's size stays). False when the page has no such
  // band.
  bool StartBand(int index);

  // The pixel at page column x of page row y; both must lie in BandRect().
  BYTE* Pixel(LONG x, LONG y) {
    return pixels_.data() + (static_cast<size_t>(y - bandTop_) * spec_.width + x) * channels();
  }
  const BYTE* Pixel(LONG x, LONG y) const {
    return pixels_.data() + (static_cast<size_t>(y - bandTop_) * spec_.width + x) * channels();
  }
  // Paints the rectangle (cut to the band) white.
  void Clear(const RECTL& area);

  // The pixel bytes of a device colour: the device palette's colour for an index when the
  // device has an indexed palette, else the colour itself (0x00BBGGRR). Grey surfaces take its
  // luminance.
  void DeviceColourBytes(ULONG colour, BYTE* out) const;
  // The same for a surface not made yet: its palette and whether it is colour.
  static void DeviceColourBytes(const std::vector<ULONG>& palette, bool colour, ULONG value,
                                BYTE* out);
  void RgbBytes(BYTE red, BYTE green, BYTE blue, BYTE* out) const;
  // The device's indexed palette (colours 0x00BBGGRR); empty for PAL_RGB.
  void SetDevicePalette(std::vector<ULONG> colours) { palette_ = std::move(colours); }
  // On a page that the plug-in draws on too, the host's raster leaves white transparent, so
  // that it never paints over the plug-in's drawing where the host drew nothing. White that
  // the host does draw (white text on a dark fill, a hatch's background) must still cover what
  // lies below: with this set, a colour that is pure white is painted one step below white,
  // which the printer prints as white but opaque.
  void SetDrawnWhiteOpaque(bool opaque) { drawnWhiteOpaque_ = opaque; }

  // The threshold pattern of the halftone, width x height bytes row by row: a grey pixel
  // prints black when its value is below the threshold at its place on the page. Without a
  // pattern (or with a bad one) the host's own ordered dither is used. False for a bad size.
  bool SetHalftonePattern(const BYTE* thresholds, DWORD width, DWORD height);
  // Whether the grey at page (x, y) prints black.
  bool DitherBlack(BYTE grey, LONG x, LONG y) const {
    const BYTE t = halftone_[static_cast<size_t>(y % halftoneHeight_) * halftoneWidth_ +
                             static_cast<size_t>(x % halftoneWidth_)];
    return grey < t || (grey == 0 && blackAtZero_);
  }

  // The 1-bit row of `width` grey pixels from page column `left` of row y, black bits set, as
  // DitherBlack has them; `bits` holds (width + 7) / 8 bytes.
  void DitherRow(LONG left, LONG y, LONG width, BYTE* bits) const;

  // The area drawn since the last TakeDrawnArea (empty rectangle when none), in page pixels.
  void AddDrawnArea(const RECTL& area);
  RECTL TakeDrawnArea();
  const RECTL& drawnArea() const { return drawn_; }
  // Whether anything was drawn in columns [left, right) of page row y since the band started:
  // a row that was not is white there.
  bool Touched(LONG y, LONG left, LONG right) const {
    if (y < bandTop_ || y >= bandTop_ + bandHeight_) return false;
    const auto& [from, to] = touchedRows_[static_cast<size_t>(y - bandTop_)];
    return from < to && from < right && left < to;
  }

 private:
  explicit PageSurface(const SurfaceSpec& spec) : spec_(spec) {}
  void UseOrderedDither();

  SurfaceSpec spec_;
  LONG bandTop_ = 0;
  LONG bandHeight_ = 0;
  int band_ = 0;
  std::vector<BYTE> pixels_;
  std::vector<ULONG> palette_;
  bool drawnWhiteOpaque_ = false;
  std::vector<BYTE> halftone_;
  DWORD halftoneWidth_ = 1;
  DWORD halftoneHeight_ = 1;
  bool blackAtZero_ = true;
  RECTL drawn_{0, 0, 0, 0};
  RECTL touched_{0, 0, 0, 0};  // all that was drawn since the band started, page pixels
  // The columns [left, right) drawn in each row of the band since it started.
  std::vector<std::pair<LONG, LONG>> touchedRows_;
};

// The rows of each band of a page `height` rows high cut into `bands` strips (at least 1): the
// strips are equal, the last takes what is left.
inline LONG BandRows(LONG height, int bands) {
  return bands > 1 ? (height + bands - 1) / bands : height;
}

// Rectangle helpers in page pixels (right and bottom exclusive).
inline bool IsEmpty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
RECTL Intersect(const RECTL& a, const RECTL& b);
RECTL Union(const RECTL& a, const RECTL& b);
// The rectangle with its corners in order (an inverted target names the same pixels).
RECTL Ordered(const RECTL& r);

}  // namespace vq::host::render
