// What a drawing operation paints with and where: brushes realized into the surface's pixel
// bytes, bitmaps read pixel by pixel through their translation, clip regions as rectangles and
// the composition of a coverage mask onto the surface under a ROP3.
#pragma once

#include <array>
#include <vector>

#include "ddi/objects.h"
#include "render/PageSurface.h"
#include "render/Rop.h"

namespace vq::host::render {

// A brush pattern in the surface's pixel bytes.
struct RealizedBrush {
  LONG width = 0;
  LONG height = 0;
  std::vector<BYTE> pixels;  // row by row, PageSurface::channels() bytes a pixel
};

// The pattern of a bitmap through its translation, as the host's DrvRealizeBrush keeps it.
// False for a bitmap the host cannot read.
bool RealizePattern(const PageSurface& surface, SURFOBJ* pattern, XLATEOBJ* xlate,
                    RealizedBrush* out);

// The brush of a call: a solid colour, or a pattern aligned to the brush origin.
class BrushPaint {
 public:
  // False for a brush whose pattern the host cannot know (one the engine did not make).
  bool Set(const PageSurface& surface, BRUSHOBJ* brush, const POINTL* origin);
  void SetSolid(const PageSurface& surface, ULONG colour);
  bool present() const { return present_; }
  // The one colour every pixel paints with (black without a brush); null for a pattern.
  const BYTE* Solid() const {
    static const BYTE kBlack[3] = {0, 0, 0};
    if (!present_) return kBlack;
    return pattern_.width == 0 && hatchBackground_.empty() ? solid_.data() : nullptr;
  }
  const BYTE* At(LONG x, LONG y) const {
    if (pattern_.width == 0) return solid_.data();
    return pattern_.pixels.data() + PatternIndex(x, y) * channels_;
  }
  // Whether (x, y) lies between the lines of a hatch brush, where the mix's background half
  // paints; never for other brushes.
  bool Background(LONG x, LONG y) const {
    return !hatchBackground_.empty() && hatchBackground_[PatternIndex(x, y)] != 0;
  }
  // The ROP3 of the mix's half that paints (x, y).
  BYTE RopAt(const MixRop& rop, LONG x, LONG y) const {
    return Background(x, y) ? rop.background : rop.foreground;
  }

 private:
  size_t PatternIndex(LONG x, LONG y) const {
    LONG px = (x - origin_.x) % pattern_.width;
    LONG py = (y - origin_.y) % pattern_.height;
    if (px < 0) px += pattern_.width;
    if (py < 0) py += pattern_.height;
    return static_cast<size_t>(py) * pattern_.width + px;
  }

  bool present_ = false;
  int channels_ = 3;
  std::array<BYTE, 3> solid_{0, 0, 0};
  RealizedBrush pattern_;
  std::vector<BYTE> hatchBackground_;  // 1 for a hatch's background pixels, as the pattern
  POINTL origin_{0, 0};
};

// A bitmap read pixel by pixel: its raw values and their bytes on the surface. The translation
// of a 16-, 24- or 32-bit source is remembered for recent values, as images repeat colours.
class SourceReader {
 public:
  SourceReader(const PageSurface& surface, SURFOBJ* source, XLATEOBJ* xlate);
  // False for a bitmap without pixels, of an unknown format or rows shorter than its width.
  bool valid() const { return valid_; }
  LONG width() const { return width_; }
  LONG height() const { return height_; }
  ULONG Raw(LONG x, LONG y) const;
  // The surface bytes of the pixel (x, y), which must lie in the bitmap.
  const BYTE* Bytes(LONG x, LONG y);
  const BYTE* BytesOfRaw(ULONG raw);
  // The same bytes, the pixels of the row last asked for kept translated: a bitmap drawn
  // larger than it is reads each of its pixels many times over, row after row.
  const BYTE* RowBytes(LONG x, LONG y);

 private:
  struct CacheEntry {
    ULONG raw = 0;
    bool used = false;
    std::array<BYTE, 3> bytes{};
  };
  const PageSurface& surface_;
  XLATEOBJ* xlate_;
  bool valid_ = false;
  LONG width_ = 0;
  LONG height_ = 0;
  ULONG format_ = 0;
  const BYTE* scan0_ = nullptr;
  LONG delta_ = 0;
  std::vector<std::array<BYTE, 3>> indexed_;
  std::vector<CacheEntry> cache_;
  LONG row_ = -1;  // the row RowBytes keeps
  std::vector<std::array<BYTE, 3>> rowBytes_;
  std::vector<BYTE> rowDone_;  // which of its pixels are translated
};

// The rectangles of a clip inside `limit`: the whole limit for no clip or a trivial one.
std::vector<RECTL> ClipRects(CLIPOBJ* clip, const RECTL& limit);

// A coverage mask over `box` (page pixels): nonzero bytes are inside the shape; without data
// the whole box is.
struct CoverageMask {
  RECTL box{0, 0, 0, 0};
  int stride = 0;
  const BYTE* data = nullptr;
  bool Covers(LONG x, LONG y) const {
    return data == nullptr || data[static_cast<size_t>(y - box.top) * stride + (x - box.left)] != 0;
  }
};

// One pixel of the band painted with the brush under the mix's ROP3 for it (the source taken
// as black).
void PaintPixel(PageSurface& surface, LONG x, LONG y, const MixRop& rop, const BrushPaint& brush);

// Paints the covered pixels inside the clip rectangles with the brush, each under the mix's
// ROP3 for it (the source is taken as black), and adds them to the surface's drawn area.
void CompositeMask(PageSurface& surface, const CoverageMask& mask,
                   const std::vector<RECTL>& clipRects, const MixRop& rop, const BrushPaint& brush);

}  // namespace vq::host::render
