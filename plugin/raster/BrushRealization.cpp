#include "raster/BrushRealization.h"

#include <cstring>
#include <limits>
#include <new>

#include "core/HostPassThrough.h"
#include "core/LocalBlock.h"
#include "ddi/engine.h"
#include "settings/RenderDevmode.h"
#include "win32/errors.h"

namespace vq {
namespace {

constexpr std::uint16_t kRealizedBrushKind = 2;
constexpr std::uint32_t kRealizedPatternKind = 2;
// At 600 dpi and above a pattern pixel is drawn as a 2 x 2 block, so that hatches keep the
// size they have at 300 dpi.
constexpr int kDoublingResolution = 600;
// A translation table longer than this is read only this far.
constexpr std::uint32_t kMaxTableColours = 770;
// A colour pattern is realized through a palette of at most this many colours.
constexpr std::uint32_t kMaxPatternColours = 256;
constexpr std::int32_t kDeviceColourBits = 24;
constexpr std::int32_t kTableColourBits = 32;

struct SurfaceFormat {
  ULONG format;
  std::int32_t bitsPerPixel;
  bool indexed;
};
constexpr SurfaceFormat kSurfaceFormats[] = {
    {BMF_1BPP, 1, true},    {BMF_4BPP, 4, true},    {BMF_8BPP, 8, true}, {BMF_16BPP, 16, false},
    {BMF_24BPP, 24, false}, {BMF_32BPP, 32, false}, {7, 8, false},       {8, 8, true},
};

std::int64_t AlignedRowBytes(std::int64_t width, std::int32_t bitsPerPixel) {
  return ((width * bitsPerPixel + 7) / 8 + 3) / 4 * 4;
}

// The view of a pattern surface; false for a format outside the table, or a surface whose
// rows could not hold its width.
bool ViewOfSurface(const SURFOBJ& surface, PatternView* view) {
  const SurfaceFormat* format = nullptr;
  for (const SurfaceFormat& f : kSurfaceFormats) {
    if (f.format == surface.iBitmapFormat) format = &f;
  }
  if (format == nullptr || surface.pvScan0 == nullptr) return false;
  const std::int64_t width = surface.sizlBitmap.cx, height = surface.sizlBitmap.cy;
  if (width <= 0 || height <= 0) return false;
  const std::int64_t rowBytes = (width * format->bitsPerPixel + 7) / 8;
  const std::int64_t stride = surface.lDelta;
  if ((stride < 0 ? -stride : stride) < rowBytes) return false;
  const std::int64_t size = height * AlignedRowBytes(width, format->bitsPerPixel);
  if (size > std::numeric_limits<std::uint32_t>::max()) return false;
  *view = {static_cast<BYTE*>(surface.pvBits),
           static_cast<BYTE*>(surface.pvScan0),
           static_cast<std::uint32_t>(size),
           static_cast<std::int32_t>(width),
           static_cast<std::int32_t>(height),
           static_cast<std::int32_t>(stride),
           format->bitsPerPixel,
           format->indexed ? 1 : 0,
           0};
  return true;
}

const BYTE* RowOf(const PatternView& view, std::int32_t y) {
  return view.scan0 + static_cast<std::ptrdiff_t>(y) * view.stride;
}

void SetIndexAt(PatternView& view, std::int32_t x, std::int32_t y, std::uint32_t value) {
  BYTE* row = view.scan0 + static_cast<std::ptrdiff_t>(y) * view.stride;
  switch (view.bitsPerPixel) {
    case 1: {
      const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
      row[x / 8] = static_cast<BYTE>((value & 1) != 0 ? row[x / 8] | bit : row[x / 8] & ~bit);
      break;
    }
    case 4: {
      const bool high = x % 2 == 0;
      BYTE& b = row[x / 2];
      b = high ? static_cast<BYTE>((b & 0x0F) | ((value & 0x0F) << 4))
               : static_cast<BYTE>((b & 0xF0) | (value & 0x0F));
      break;
    }
    case 8:
      row[x] = static_cast<BYTE>(value);
      break;
    default:
      break;
  }
}

// The colour table of the translation object, as GDI hands it.
PatternPalette TablePalette(XLATEOBJ* xlate) {
  PatternPalette palette{kTableColourBits, 0, nullptr};
  if ((xlate->flXlate & XO_TABLE) != 0) {
    palette.count = xlate->cEntries < kMaxTableColours ? xlate->cEntries : kMaxTableColours;
  }
  ULONG* entries = xlate->pulXlate;
  if (entries == nullptr && (xlate->iSrcType == PAL_INDEXED || palette.count != 0)) {
    entries = XLATEOBJ_piVector(xlate);
  }
  palette.entries = reinterpret_cast<BYTE*>(entries);
  return palette;
}

std::uint32_t ColourAt(const PatternView& view, std::int32_t x, std::int32_t y) {
  const BYTE* p = RowOf(view, y) + static_cast<std::ptrdiff_t>(x) * 3;
  return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
}

// A 24-bit pattern as 8-bit indices into a palette of its colours in the order first seen,
// the palette translated to device colours. False for more than 256 colours or no memory.
class ConvertedPattern {
 public:
  bool Convert(const PatternView& source, XLATEOBJ* xlate) {
    if (source.bitsPerPixel != 24 || source.indexed != 0) return false;
    if (!paletteBlock_.Allocate(kMaxPatternColours * 3)) return false;
    palette_ = {kDeviceColourBits, 0, paletteBlock_.get()};
    std::uint32_t colours[kMaxPatternColours];
    const std::int64_t stride = AlignedRowBytes(source.width, 8);
    if (!pixels_.Allocate(static_cast<SIZE_T>(stride * source.height))) return false;
    view_ = {pixels_.get(),
             pixels_.get(),
             static_cast<std::uint32_t>(stride * source.height),
             source.width,
             source.height,
             static_cast<std::int32_t>(stride),
             8,
             1,
             source.trimEdge};
    for (std::int32_t y = 0; y < source.height; ++y) {
      for (std::int32_t x = 0; x < source.width; ++x) {
        const std::uint32_t colour = ColourAt(source, x, y);
        std::uint32_t index = 0;
        while (index < palette_.count && colours[index] != colour) ++index;
        if (index == palette_.count) {
          if (palette_.count == kMaxPatternColours) return false;
          colours[palette_.count++] = colour;
        }
        SetIndexAt(view_, x, y, index);
      }
    }
    for (std::uint32_t i = 0; i < palette_.count; ++i) {
      const ULONG device = XLATEOBJ_iXlate(xlate, colours[i]);
      BYTE* entry = palette_.entries + i * 3;
      entry[0] = static_cast<BYTE>(device);
      entry[1] = static_cast<BYTE>(device >> 8);
      entry[2] = static_cast<BYTE>(device >> 16);
    }
    return true;
  }
  const PatternView& view() const { return view_; }
  const PatternPalette& palette() const { return palette_; }

 private:
  LocalBlock paletteBlock_;
  LocalBlock pixels_;
  PatternView view_{};
  PatternPalette palette_{};
};

}  // namespace

std::uint32_t PatternIndexAt(const PatternView& pattern, std::int32_t x, std::int32_t y) noexcept {
  if (pattern.scan0 == nullptr || x < 0 || y < 0 || x >= pattern.width || y >= pattern.height) {
    return 0;
  }
  const BYTE* row = RowOf(pattern, y);
  switch (pattern.bitsPerPixel) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
      return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    case 8:
      return row[x];
    default:
      return 0;
  }
}

BOOL RealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                  XLATEOBJ* pxlo, ULONG iHatch) noexcept {
  DEVOBJ* devobj = DevobjOf(psoTarget);
  if (devobj == nullptr || devobj->pOEMDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (DevmodeInt32<devmode::kColorMode>(devobj->pOEMDM) == kColorModeMonochrome) {
    return PassToHost<kHookRealizeBrush, PFN_DrvRealizeBrush>(devobj, FALSE, pbo, psoTarget,
                                                              psoPattern, psoMask, pxlo, iHatch);
  }
  if (pbo == nullptr || pxlo == nullptr || psoPattern == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool doubled =
      devobj->pPublicDM != nullptr && devobj->pPublicDM->dmYResolution >= kDoublingResolution;
  PatternView source{};
  if (!ViewOfSurface(*psoPattern, &source)) return FALSE;

  PatternPalette palette = TablePalette(pxlo);
  ConvertedPattern converted;
  if (palette.entries == nullptr || palette.count == 0 || source.indexed == 0) {
    if (!converted.Convert(source, pxlo)) return FALSE;
    source = converted.view();
    palette = converted.palette();
  }

  const std::int32_t scale = doubled ? 2 : 1;
  const std::int64_t width = static_cast<std::int64_t>(source.width) * scale;
  const std::int64_t height = static_cast<std::int64_t>(source.height) * scale;
  const std::int64_t stride = AlignedRowBytes(width, source.bitsPerPixel);
  const std::int64_t pixelBytes = stride * height;
  constexpr std::int64_t kHeaderBytes = (sizeof(RealizedBrush) + 7) / 8 * 8;
  const std::int64_t total = kHeaderBytes + pixelBytes + std::int64_t{palette.count} * 3;
  if (width > std::numeric_limits<std::int32_t>::max() ||
      total > std::numeric_limits<ULONG>::max()) {
    return FALSE;
  }
  BYTE* block = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(pbo, static_cast<ULONG>(total)));
  if (block == nullptr) return FALSE;

  auto* brush = new (block) RealizedBrush{};
  BYTE* pixels = block + kHeaderBytes;
  brush->patternId = psoPattern->iUniq;
  brush->brushKind = kRealizedBrushKind;
  brush->hatch = iHatch;
  brush->detail = &brush->hatch;
  brush->pattern = {pixels,
                    pixels,
                    static_cast<std::uint32_t>(pixelBytes),
                    static_cast<std::int32_t>(width),
                    static_cast<std::int32_t>(height),
                    static_cast<std::int32_t>(stride),
                    source.bitsPerPixel,
                    palette.count != 0 ? 1 : 0,
                    0};
  brush->patternKind = kRealizedPatternKind;
  brush->palette = {kDeviceColourBits, palette.count, pixels + pixelBytes};

  const std::int32_t entryBytes = palette.bitsPerEntry / 8;
  for (std::uint32_t i = 0; i < palette.count; ++i) {
    std::memcpy(brush->palette.entries + i * 3, palette.entries + i * entryBytes, 3);
  }
  // The realized pattern is always indexed: its pixels are palette indices, which pass
  // unchanged; the palette carries the device colours.
  for (std::int32_t y = 0; y < brush->pattern.height; ++y) {
    for (std::int32_t x = 0; x < brush->pattern.width; ++x) {
      SetIndexAt(brush->pattern, x, y, PatternIndexAt(source, x / scale, y / scale));
    }
  }
  return TRUE;
}

}  // namespace vq
