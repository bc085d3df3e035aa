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

// The view of a pattern surface; false for a format the raster code cannot read, an empty
// pattern, or a surface whose rows do not lie in its memory.
bool ViewOfPattern(const SURFOBJ& surface, BitmapView* view) {
  return surface.pvScan0 != nullptr && surface.sizlBitmap.cx > 0 && surface.sizlBitmap.cy > 0 &&
         BitmapViewFromSurface(&surface, false, view);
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

// A direct-colour pattern (16, 24 or 32 bits) as 8-bit indices into a palette of device
// colours: its own colours in the order first seen when there are at most 256 of them, else
// every pixel's device colour reduced to the 256 colours of three bits of red, three of green
// and two of blue. False for another format or no memory.
class ConvertedPattern {
 public:
  bool Convert(const BitmapView& source, XLATEOBJ* xlate) {
    const std::int32_t bits = source.bitsPerPixel;
    if ((bits != 16 && bits != 24 && bits != 32) || source.indexed != 0) return false;
    if (!paletteBlock_.Allocate(kMaxPatternColours * 3)) return false;
    palette_ = {kDeviceColourBits, 0, paletteBlock_.get()};
    const std::int64_t stride = AlignedRowLength(source.width, 8);
    if (stride < 0 || !pixels_.Allocate(static_cast<SIZE_T>(stride * source.height))) {
      return false;
    }
    view_ = {pixels_.get(),
             pixels_.get(),
             static_cast<std::uint32_t>(stride * source.height),
             source.width,
             source.height,
             static_cast<std::int32_t>(stride),
             8,
             1,
             source.trimEdge};
    if (!IndexOwnColours(source, xlate)) ReduceColours(source, xlate);
    return true;
  }
  const BitmapView& view() const { return view_; }
  const PatternPalette& palette() const { return palette_; }

 private:
  // The pixel as the translation object reads it: its 2, 3 or 4 bytes, low first.
  static std::uint32_t RawPixel(const PixelValue& pixel, std::int32_t bits) {
    std::uint32_t raw = 0;
    for (std::int32_t i = 0; i < bits / 8; ++i) raw |= std::uint32_t{pixel.bytes[i]} << (8 * i);
    return raw;
  }

  void SetEntry(std::uint32_t index, ULONG device) {
    BYTE* entry = palette_.entries + index * 3;
    entry[0] = static_cast<BYTE>(device);
    entry[1] = static_cast<BYTE>(device >> 8);
    entry[2] = static_cast<BYTE>(device >> 16);
  }

  template <typename IndexOf>
  bool WriteIndices(const BitmapView& source, IndexOf&& indexOf) {
    BitmapCursor reader(source, nullptr, kTranslationNone);
    BitmapCursor writer(view_, nullptr, kTranslationNone);
    for (std::int32_t y = 0; y < source.height; ++y) {
      reader.SelectRow(y);
      writer.SelectRow(y);
      for (std::int32_t x = 0; x < source.width; ++x) {
        std::uint32_t index = 0;
        if (!indexOf(RawPixel(reader.ReadPixel(x), source.bitsPerPixel), &index)) return false;
        writer.WritePixel(x, PixelValue{8, {static_cast<std::uint8_t>(index), 0, 0, 0}});
      }
    }
    return true;
  }

  // False when the pattern has more colours than the palette holds.
  bool IndexOwnColours(const BitmapView& source, XLATEOBJ* xlate) {
    std::uint32_t colours[kMaxPatternColours];
    palette_.count = 0;
    const bool fits = WriteIndices(source, [&](std::uint32_t raw, std::uint32_t* index) {
      std::uint32_t i = 0;
      while (i < palette_.count && colours[i] != raw) ++i;
      if (i == palette_.count) {
        if (palette_.count == kMaxPatternColours) return false;
        colours[palette_.count++] = raw;
      }
      *index = i;
      return true;
    });
    if (!fits) return false;
    for (std::uint32_t i = 0; i < palette_.count; ++i)
      SetEntry(i, XLATEOBJ_iXlate(xlate, colours[i]));
    return true;
  }

  void ReduceColours(const BitmapView& source, XLATEOBJ* xlate) {
    palette_.count = kMaxPatternColours;
    // Each entry is the middle of the colours it stands for.
    for (std::uint32_t i = 0; i < kMaxPatternColours; ++i) {
      const std::uint32_t red = ((i >> 5) & 7) * 32 + 16, green = ((i >> 2) & 7) * 32 + 16;
      const std::uint32_t blue = (i & 3) * 64 + 32;
      SetEntry(i, red | green << 8 | blue << 16);
    }
    WriteIndices(source, [&](std::uint32_t raw, std::uint32_t* index) {
      const ULONG device = XLATEOBJ_iXlate(xlate, raw);
      *index = ((device & 0xFF) >> 5) << 5 | ((device >> 8 & 0xFF) >> 5) << 2 |
               (device >> 16 & 0xFF) >> 6;
      return true;
    });
  }

  LocalBlock paletteBlock_;
  LocalBlock pixels_;
  BitmapView view_{};
  PatternPalette palette_{};
};

}  // namespace

std::uint32_t PatternIndexAt(const BitmapView& pattern, std::int32_t x, std::int32_t y) noexcept {
  const std::int32_t depth = pattern.bitsPerPixel;
  if (pattern.scan0 == nullptr || (depth != 1 && depth != 4 && depth != 8)) return 0;
  BitmapCursor cursor(pattern, nullptr, kTranslationNone);
  cursor.SelectRow(y);
  return cursor.ReadPixel(x).bytes[0];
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
  BitmapView source{};
  if (!ViewOfPattern(*psoPattern, &source)) return FALSE;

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
  const std::int64_t stride = AlignedRowLength(width, source.bitsPerPixel);
  const std::int64_t pixelBytes = stride * height;
  constexpr std::int64_t kHeaderBytes = (sizeof(RealizedBrush) + 7) / 8 * 8;
  const std::int64_t total = kHeaderBytes + pixelBytes + std::int64_t{palette.count} * 3;
  if (stride < 0 || width > std::numeric_limits<std::int32_t>::max() ||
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
  BitmapCursor reader(source, nullptr, kTranslationNone);
  BitmapCursor writer(brush->pattern, nullptr, kTranslationNone);
  for (std::int32_t y = 0; y < brush->pattern.height; ++y) {
    reader.SelectRow(y / scale);
    writer.SelectRow(y);
    for (std::int32_t x = 0; x < brush->pattern.width; ++x) {
      writer.WritePixel(x, reader.ReadPixel(x / scale));
    }
  }
  return TRUE;
}

}  // namespace vq
