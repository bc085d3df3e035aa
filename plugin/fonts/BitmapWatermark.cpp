// The watermark as glyph bitmaps: GDI renders every character in a font turned to the
// watermark's angle, and each goes to the printer as its own character of a bitmap soft font,
// placed along the turned baseline and filled with the shading pattern. The fonts stay in the
// printer for the rest of the job, one per combination of angle and page orientation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "core/LocalBlock.h"
#include "fonts/SoftFont.h"
#include "fonts/Watermarks.h"
#include "settings/RenderDevmode.h"
#include "win32/text.h"

namespace vq {
namespace {

using watermark_detail::ClampCoordinate;
using watermark_detail::Middle;
using watermark_detail::Send;
using watermark_detail::SendBytes;

constexpr char kCursorOrigin[] = "\x1b*p%dX\x1b*p%dY\x1b*c0T";
constexpr char kSelectShading[] = "\x1b*c1G\x1b*v4T";
constexpr char kShadingRop[] = "\x1b*l168O";
constexpr char kCursorPosition[] = "\x1b*p%dx%dY";
constexpr char kSelectFont[] = "\x1b(%uX";
constexpr char kCharacterCode[] = "\x1b*c%dE";
constexpr char kCharacterPosition[] = "\x1b*p%dX\x1b*p%dY";

// Characters after this position of the text go into the slot's second font.
constexpr int kFirstFontPositions = 223;
constexpr int kFirstCode = 33;
constexpr int kLastCode = 255;
static_assert(kFirstCode + kFirstFontPositions - 1 == kLastCode);

constexpr double kPi = 3.14159265358979323846;

bool ReadMetrics(void* context, BitmapFontMetrics* metrics) {
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(static_cast<HDC>(context), &tm)) return false;
  metrics->ascent = tm.tmAscent;
  metrics->maxCharWidth = tm.tmMaxCharWidth;
  metrics->height = tm.tmHeight;
  metrics->aveCharWidth = tm.tmAveCharWidth;
  return true;
}

bool FreeEntry(const BitmapFontCacheEntry& entry) {
  return entry.angle == 0.0f && entry.orientation == 0;
}

// Finds the cache entry for the combination, or takes one for it: a free one, else the slot of
// the previous drawing, whose font is sent again under its IDs. The entry taken names the new
// combination from now on, so that the old one is not taken for a font the printer still
// holds. Answers whether the fonts are in the printer already.
bool TakeCacheSlot(RenderPdev* pdev, float angle, std::int16_t orientation) {
  for (int k = 0; k < kBitmapFontCacheSize; ++k) {
    const BitmapFontCacheEntry& entry = pdev->bitmapFontCache[k];
    if (entry.angle == angle && entry.orientation == orientation) {
      pdev->bitmapFontSlot = k;
      return true;
    }
  }
  int slot = -1;
  for (int k = 0; k < kBitmapFontCacheSize && slot < 0; ++k) {
    if (FreeEntry(pdev->bitmapFontCache[k])) slot = k;
  }
  if (slot < 0) slot = std::clamp(pdev->bitmapFontSlot, 0, kBitmapFontCacheSize - 1);
  pdev->bitmapFontCache[slot] = {angle, orientation};
  pdev->bitmapFontSlot = slot;
  return false;
}

// Where the text is drawn, in device pixels, and how far the page's box reaches past its own
// rectangle.
struct Placement {
  std::int32_t x, y;
  std::int32_t dx, dy;
};

Placement Centre(const RenderPdev* pdev, const LogicalPageRecord& page, int pages, POINTL origin,
                 bool rotated, float v) {
  Placement at{Middle(page.left, page.right), Middle(page.top, page.bottom), 0, 0};
  if (origin.x != 0 || origin.y != 0) {
    const std::int64_t dx = std::int64_t{pdev->layoutWidth} - pdev->sheetWidth + origin.x;
    const std::int64_t dy = std::int64_t{origin.y} - pdev->layoutHeight + pdev->sheetHeight;
    if (pages == 1 && rotated) {
      at.x = ClampCoordinate(static_cast<double>(std::int64_t{at.x} + origin.x / 2));
      at.y = ClampCoordinate(static_cast<double>(std::int64_t{at.y} + origin.y / 2));
      at.dx = ClampCoordinate(static_cast<double>(dx));
      at.dy = ClampCoordinate(static_cast<double>(dy));
    } else if (pages == 1) {
      at.dx = ClampCoordinate(static_cast<double>(dx));
      at.dy = ClampCoordinate(static_cast<double>(dy));
      const std::int64_t left = std::int64_t{page.left} + at.dx;
      const std::int64_t top = std::int64_t{page.top} + at.dy;
      at.x = ClampCoordinate(static_cast<double>(left + std::abs(page.right - left) / 2));
      at.y = ClampCoordinate(static_cast<double>(top + std::abs(page.bottom - top) / 2));
    } else {
      at.x = ClampCoordinate(static_cast<double>(std::int64_t{at.x} + origin.x / 2));
      at.y = ClampCoordinate(static_cast<double>(std::int64_t{at.y} + origin.y / 2));
      at.dx = ClampCoordinate(static_cast<double>(dx / 2));
      at.dy = ClampCoordinate(static_cast<double>(
          (std::int64_t{pdev->layoutHeight} - pdev->sheetHeight + origin.y) / 2));
    }
  }
  if (v != 1.0f) {
    const float e = std::min(v, 1.0f);
    const std::int64_t width =
        ClampCoordinate(v * static_cast<float>(page.right) - v * static_cast<float>(page.left));
    const std::int64_t height =
        ClampCoordinate(v * static_cast<float>(page.bottom) - v * static_cast<float>(page.top));
    at.x = ClampCoordinate(static_cast<double>(page.left + width / 2 +
                                               ClampCoordinate(e * static_cast<float>(at.dx))));
    at.y = ClampCoordinate(static_cast<double>(page.top + height / 2 +
                                               ClampCoordinate(e * static_cast<float>(at.dy))));
  }
  return at;
}

struct Drawing {
  PDEVOBJ devobj;
  RenderPdev* pdev;
  HDC dc;
  const LogicalPageRecord& page;
  Placement at;
  float e;   // the box's scale
  float sx;  // device pixels to printer dots
  float sy;
  bool cached;
  const TextMetricsSource& metrics;
  SoftFontState& state;
};

// Right-to-left readers enter the text in reading order, and the characters are placed from
// the left: each drawing reverses its own copy, so that the devmode keeps the user's text and
// no page, fallback or repeated drawing can turn it back.
void ReverseText(WCHAR* text) { std::reverse(text, text + WideLength(text, devmode::kTextUnits)); }

bool SendGlyph(PDEVOBJ devobj, HDC dc, WCHAR character) {
  static constexpr MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS metrics{};
  const DWORD bytes = GetGlyphOutlineW(dc, character, GGO_BITMAP, &metrics, 0, nullptr, &kIdentity);
  if (bytes == GDI_ERROR || bytes == 0) return false;
  LocalBlock bitmap(bytes);
  if (!bitmap) return false;
  const DWORD written =
      GetGlyphOutlineW(dc, character, GGO_BITMAP, &metrics, bytes, bitmap.get(), &kIdentity);
  if (written == GDI_ERROR) return false;
  DownloadBitmapCharacter(devobj, static_cast<std::int32_t>(metrics.gmBlackBoxX),
                          static_cast<std::int32_t>(metrics.gmBlackBoxY), metrics.gmptGlyphOrigin.x,
                          metrics.gmptGlyphOrigin.y,
                          std::span<const std::uint8_t>(bitmap.get(), std::min(written, bytes)));
  return true;
}

bool DrawCharacters(const Drawing& d, const WCHAR* text, float angleDegrees) {
  const int length = static_cast<int>(WideLength(text, devmode::kTextUnits));
  const double a = static_cast<double>(angleDegrees) * kPi / 180.0;
  SIZE extent{};
  if (!GetTextExtentPoint32W(d.dc, text, length, &extent)) return false;
  const std::int32_t hx = extent.cx / 2;
  const std::int32_t hy = extent.cy / 2;
  const double t = std::hypot(static_cast<double>(hx), static_cast<double>(hy));
  const double beta = hx != 0 ? std::atan(static_cast<double>(hy) / hx) : 0.0;
  double x = d.at.x - std::trunc(t * std::cos(a + beta / 2));
  double y = d.at.y + std::trunc(t * std::sin(a + beta / 2));
  const std::uint32_t k = static_cast<std::uint32_t>(d.pdev->bitmapFontSlot);
  int secondCount = 0;
  for (int j = 0; j < length; ++j) {
    if (j >= kFirstFontPositions && secondCount == 0 && !d.cached &&
        !DownloadBitmapFontHeader(d.devobj, d.metrics, d.state, k + kBitmapFontCacheSize)) {
      return false;
    }
    if (j > 0) {
      INT width = 0;
      const UINT previous = text[j - 1];
      if (!GetCharWidth32W(d.dc, previous, previous, &width)) return false;
      x += std::trunc(width * std::cos(a));
      y -= std::trunc(width * std::sin(a));
    }
    // The box is the logical page's own, shrunk with the document from its corner.
    const LogicalPageRecord& page = d.page;
    const double left = page.left;
    const double top = page.top;
    const double right = left + static_cast<double>(d.e) * (page.right - left) + d.at.dx;
    const double bottom = top + static_cast<double>(d.e) * (page.bottom - top) + d.at.dy;
    const bool inside = left <= x && x <= right && top <= y && y <= bottom;
    if (!inside) continue;
    const bool first = j < kFirstFontPositions;
    const std::uint32_t id = kWatermarkFontId + k + (first ? 0 : kBitmapFontCacheSize);
    const int code = first ? j + kFirstCode : secondCount + kFirstCode;
    Send(d.devobj, kSelectFont, id);
    Send(d.devobj, kCharacterCode, code);
    Send(d.devobj, kCharacterPosition, ClampCoordinate(x * d.sx), ClampCoordinate(y * d.sy));
    if (!d.cached && !SendGlyph(d.devobj, d.dc, text[j])) return false;
    const auto byte = static_cast<std::uint8_t>(code);
    SendBytes(d.devobj, &byte, 1);
    if (!first) ++secondCount;
  }
  return true;
}

}  // namespace

void DrawBitmapWatermark(PDEVOBJ devobj, RenderPdev* pdev, const void* privateDevmode,
                         int index) noexcept {
  if (devobj == nullptr || pdev == nullptr || privateDevmode == nullptr) return;
  const DEVMODEW* pub = devobj->pPublicDM;
  if (pub == nullptr || index < 0 || index >= kLogicalPageRecordCount) return;
  const void* dm = privateDevmode;
  pdev->bitmapWatermarkUsed = 1;
  const int pages = EffectivePagesPerSheet(pdev, dm, pub);
  const float size = WatermarkFontSize(pdev, dm, pages);
  if (!WatermarkCanPrint(dm, size)) return;
  const float v = WatermarkScale(dm);
  const LogicalPageRecord& page = pdev->logicalPageRecords[index];

  const float angle = BitmapWatermarkAngle(devobj, pdev, dm, pages, index);
  const int previousSlot = pdev->bitmapFontSlot;
  const bool cached = TakeCacheSlot(pdev, angle, page.pageOrientation);
  pdev->bitmapFontCached = cached ? 1 : 0;
  // Until its fonts are in the printer the entry stands for nothing.
  auto forget = [&] {
    if (!cached) pdev->bitmapFontCache[pdev->bitmapFontSlot] = BitmapFontCacheEntry{};
    pdev->bitmapFontSlot = cached ? pdev->bitmapFontSlot : previousSlot;
  };

  float turned = angle;
  if (turned > 360.0f) {
    turned = std::fmod(turned, 360.0f);
    if (turned == 0.0f) turned = 360.0f;
  }
  WatermarkFont font;
  if (!CreateWatermarkFont(dm, pub, size, static_cast<LONG>(std::trunc(turned)) * 10, &font)) {
    watermark_detail::Note("not printed: no font for %g points", static_cast<double>(size));
    forget();
    return;
  }
  SoftFontState state{};
  state.glyphCount = 256;
  state.fontIdBase = kWatermarkFontId;
  state.weight = static_cast<std::int16_t>(font.weight());
  const TextMetricsSource metrics{ReadMetrics, font.dc()};

  const POINTL origin = watermark_detail::CursorOrigin(devobj);
  const bool shifted = origin.x != 0 || origin.y != 0;
  if (shifted)
    Send(devobj, kCursorOrigin, static_cast<int>(origin.x / 2), static_cast<int>(origin.y / 2));
  if (!cached && !DownloadBitmapFontHeader(devobj, metrics, state,
                                           static_cast<std::uint32_t>(pdev->bitmapFontSlot))) {
    watermark_detail::Note("not printed: the bitmap font header did not download");
    forget();
    if (shifted) EndWatermark(devobj, nullptr, true);
    return;
  }

  const bool monochrome = DevmodeInt32<devmode::kColorMode>(dm) == kColorModeMonochrome;
  SendWatermarkShade(devobj, dm);
  SendBytes(devobj, kSelectShading, sizeof kSelectShading - 1);
  SendBytes(devobj, kShadingRop, sizeof kShadingRop - 1);

  const bool rotated = DevmodeInt32<devmode::kRotateBy180>(dm) != 0;
  const Placement at = Centre(pdev, page, pages, origin, rotated, v);
  const int maxResolution = watermark_detail::MaxResolution(dm);
  const float sx =
      static_cast<float>(maxResolution) / static_cast<float>(watermark_detail::XResolution(pub));
  const float sy =
      static_cast<float>(maxResolution) / static_cast<float>(watermark_detail::YResolution(pub));
  if (monochrome || pdev->vectorEnabled == 1 || pages == 1) {
    Send(devobj, kCursorPosition, ClampCoordinate(static_cast<float>(at.x) * sx),
         ClampCoordinate(static_cast<float>(at.y) * sy));
  }
  if (shifted)
    Send(devobj, kCursorOrigin, static_cast<int>(origin.x / 2), static_cast<int>(origin.y / 2));

  WCHAR text[devmode::kTextUnits + 1];
  GetDevmodeText16<devmode::kWatermarkText, devmode::kTextUnits>(dm, text, std::size(text));
  if (watermark_detail::RightToLeftUi()) ReverseText(text);
  const Drawing drawing{devobj, pdev, font.dc(), page,    at,   std::min(v, 1.0f),
                        sx,     sy,   cached,    metrics, state};
  const bool drawn = DrawCharacters(drawing, text, angle);
  if (!drawn) {
    watermark_detail::Note(
        "a glyph bitmap could not be made or sent; the rest of the text "
        "is not printed");
    forget();
  } else {
    pdev->watermarkSent = 1;
  }
  // The shading, its operation and palette end with the watermark, drawn or not.
  EndWatermark(devobj, dm, shifted);
}

}  // namespace vq
