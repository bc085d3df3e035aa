// The watermark as a VQ-GL/2 label printed in the watermark's own TrueType font, downloaded
// once per device context as a PCL soft font.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/LocalBlock.h"
#include "fonts/SoftFont.h"
#include "fonts/TrueTypeTables.h"
#include "fonts/Watermarks.h"
#include "settings/RenderDevmode.h"
#include "win32/text.h"

namespace vq {
namespace {

using watermark_detail::ClampCoordinate;
using watermark_detail::Middle;
using watermark_detail::Send;
using watermark_detail::SendBytes;

// Fonts from this size on are not read into memory: the bitmap drawing prints them.
constexpr DWORD kMaxLabelFontBytes = 1000000;
constexpr int kMaxLabelTextBytes = 999;
constexpr int kFaceNameBytes = 256;

constexpr char kLeaveVector[] = "\x1b%0A";
constexpr char kCursorOrigin[] = "\x1b*p%dX\x1b*p%dY\x1b*c0T";
constexpr char kLabelScaling[] = "\x1b%%1BIR0,100,100,0;SC0,%f,0,%f,2;IW;\x1b%%0A";
constexpr char kCursorPosition[] = "\x1b*p%dx%dY";
constexpr char kLabelDirection[] = "\x1b%%1BDT;TD 1;LO5;DI%f,%f;";
constexpr char kLabelFont[] = "SD1,21,2,1,4,%f,5,%d,6,%d;FI%u;SS;";
// The shading's white lets the page show through, whatever transparency the page drew with.
constexpr char kLabelRop[] = "TR1;MC1,168;SP1;";
constexpr char kLabelWindow[] = "PU;PA%d, %d;IW%d, %d, %d,%d;";
constexpr char kLabelScaledWindow[] = "PU;PA%d, %d;IW%f, %f, %f,%f;";
constexpr char kLabelStart[] = "FT22,1;CF2;LB";
constexpr char kLabelEnd[] = "%c;";
// The label's fill, merge and window undone for what the page or the next one draws.
constexpr char kLabelUndo[] = "FT1;MC0;IW;";
constexpr char kLabelTerminator = 3;

// Whether a UTF-16 unit may stand in a label: a terminator, escape or other control character
// would end the label or run as commands.
bool LabelCharacter(WCHAR unit) { return unit >= 0x20 && unit != 0x7F; }

// The text without the units a label cannot carry, NUL-terminated in place.
void DropControlCharacters(WCHAR* text) {
  WCHAR* out = text;
  for (const WCHAR* in = text; *in != 0; ++in) {
    if (LabelCharacter(*in)) *out++ = *in;
  }
  *out = 0;
}

// The UTF-16 text of a devmode field, NUL-terminated in `out`.
template <size_t offset>
void FieldText(const void* dm, WCHAR (&out)[devmode::kTextUnits + 1]) {
  GetDevmodeText16<offset, devmode::kTextUnits>(dm, out, std::size(out));
}

int ToAnsi(const WCHAR* text, char* out, int outBytes) {
  const int units = static_cast<int>(WideLength(text));
  if (units == 0) return -1;
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, text, units, out, outBytes - 1, nullptr, nullptr);
  if (bytes <= 0) return -1;
  out[bytes] = 0;
  return bytes;
}

// Sends the soft font, whose image CheckFontImage accepted on this page, and the characters of
// the text. False when the printer did not get the font.
bool DownloadLabelFont(PDEVOBJ devobj, const WCHAR* faceName, const WCHAR* text, FontImage image,
                       SoftFontState* state) {
  if (!DownloadCheckedTrueTypeFont(devobj, faceName, image, *state)) return false;
  // A character that does not go down prints as nothing; the font itself is in the printer.
  std::uint32_t skipped = 0;
  if (BuildGlyphMap(image, state) &&
      !DownloadTextCharacters(devobj, text, image, *state, &skipped) && skipped != 0) {
    watermark_detail::Note(
        "%u character(s) of the text not downloaded: no glyph data, or too "
        "large for one command; they print as nothing",
        skipped);
  }
  return true;
}

}  // namespace

void DrawLabelWatermark(PDEVOBJ devobj, RenderPdev* pdev, const void* privateDevmode,
                        int index) noexcept {
  if (devobj == nullptr || pdev == nullptr || privateDevmode == nullptr) return;
  const DEVMODEW* pub = devobj->pPublicDM;
  if (pub == nullptr || index < 0 || index >= kLogicalPageRecordCount) return;
  const void* dm = privateDevmode;
  const int pages = EffectivePagesPerSheet(pdev, dm, pub);
  const float size = WatermarkFontSize(pdev, dm, pages);
  if (!WatermarkCanPrint(dm, size)) return;
  WatermarkFont font;
  if (!CreateWatermarkFont(dm, pub, size, 0, &font)) {
    watermark_detail::Note("not printed: no font for %g points", static_cast<double>(size));
    return;
  }

  const DWORD fontBytes = GetFontData(font.dc(), 0, 0, nullptr, 0);
  if (fontBytes == GDI_ERROR || fontBytes == 0 || fontBytes >= kMaxLabelFontBytes) {
    watermark_detail::Note(
        "the font file cannot be read or is too large to download; drawn "
        "as glyph bitmaps");
    font.Release();
    DrawBitmapWatermark(devobj, pdev, dm, index);
    return;
  }
  LocalBlock fontData(fontBytes);
  if (!fontData || GetFontData(font.dc(), 0, 0, fontData.get(), fontBytes) != fontBytes) {
    watermark_detail::Note("not printed: the font file cannot be read");
    return;
  }
  const FontImage image{fontData.get(), fontBytes};
  if (!HasTrueTypeOutlines(image)) {
    // An OpenType font with CFF outlines has no TrueType glyphs to download.
    watermark_detail::Note("the font has no TrueType outlines; drawn as glyph bitmaps");
    font.Release();
    DrawBitmapWatermark(devobj, pdev, dm, index);
    return;
  }

  WCHAR faceName[devmode::kTextUnits + 1];
  WCHAR text[devmode::kTextUnits + 1];
  FieldText<devmode::kWatermarkFontName>(dm, faceName);
  FieldText<devmode::kWatermarkText>(dm, text);
  DropControlCharacters(text);
  SoftFontState state{};
  state.glyphCount = std::min<std::uint32_t>(CountGlyphs(image), 255);
  state.fontIdBase = kWatermarkFontId;
  state.weight = static_cast<std::int16_t>(font.weight());
  if (ToAnsi(faceName, state.faceName, kFaceNameBytes) < 0) return;

  const POINTL origin = watermark_detail::CursorOrigin(devobj);
  const bool shifted = origin.x != 0 || origin.y != 0;
  if (!CheckFontImage(image, state)) {
    // A damaged font cannot be downloaded; the glyph bitmaps GDI renders from it still print.
    // Asked on every page: once a bitmap drawing has counted the watermark as sent, a label
    // would name a font the printer never received.
    watermark_detail::Note("the font does not hold together; drawn as glyph bitmaps");
    font.Release();
    DrawBitmapWatermark(devobj, pdev, dm, index);
    return;
  }
  SendBytes(devobj, kLeaveVector, sizeof kLeaveVector - 1);
  if (shifted)
    Send(devobj, kCursorOrigin, static_cast<int>(origin.x / 2), static_cast<int>(origin.y / 2));
  if (pdev->watermarkSent == 0) {
    if (!DownloadLabelFont(devobj, faceName, text, image, &state)) {
      // No label can name a font the printer does not hold: this page's watermark goes as
      // bitmaps, and the next page tries the download again.
      if (TrueTypeHeaderTooLarge(image)) {
        watermark_detail::Note("the font's header would exceed %u bytes; drawn as glyph bitmaps",
                               static_cast<unsigned>(kMaxFontHeaderBytes));
      } else {
        watermark_detail::Note("the font did not download; drawn as glyph bitmaps");
      }
      const std::int32_t sent = pdev->watermarkSent;
      font.Release();
      DrawBitmapWatermark(devobj, pdev, dm, index);
      pdev->watermarkSent = sent;
      return;
    }
    pdev->watermarkSent = 1;
  }

  const LabelDirection direction = WatermarkLabelDirection(pdev, dm, pub, pages, index);
  const int xres = watermark_detail::XResolution(pub);
  const int yres = watermark_detail::YResolution(pub);
  const int maxResolution = watermark_detail::MaxResolution(dm);
  const float sx = static_cast<float>(maxResolution) / static_cast<float>(xres);
  const float sy = static_cast<float>(maxResolution) / static_cast<float>(yres);
  Send(devobj, kLabelScaling, 1016.0 / xres, -1016.0 / yres);
  SendWatermarkShade(devobj, dm);

  const LogicalPageRecord& page = pdev->logicalPageRecords[index];
  const float v = WatermarkScale(dm);
  std::int32_t x = Middle(page.left, page.right);
  std::int32_t y = Middle(page.top, page.bottom);
  if (pages == 1 && shifted) {
    const std::int64_t left =
        std::int64_t{page.left} + origin.x + pdev->layoutWidth - pdev->sheetWidth;
    const std::int64_t top =
        std::int64_t{page.top} + origin.y + pdev->sheetHeight - pdev->layoutHeight;
    x = Middle(left, page.right);
    y = Middle(top, page.bottom);
  }
  if (v != 1.0f) {
    const std::int32_t width =
        ClampCoordinate(v * static_cast<float>(page.right) - v * static_cast<float>(page.left));
    const std::int32_t height =
        ClampCoordinate(v * static_cast<float>(page.bottom) - v * static_cast<float>(page.top));
    x = ClampCoordinate(static_cast<double>(std::int64_t{page.left} + width / 2));
    y = ClampCoordinate(static_cast<double>(std::int64_t{page.top} + height / 2));
  }
  const bool monochrome = DevmodeInt32<devmode::kColorMode>(dm) == kColorModeMonochrome;
  if (monochrome || pdev->vectorEnabled == 1 || pages == 1) {
    Send(devobj, kCursorPosition, ClampCoordinate(static_cast<float>(x) * sx),
         ClampCoordinate(static_cast<float>(y) * sy));
  }

  const std::int32_t style = DevmodeInt32<devmode::kWatermarkStyle>(dm);
  Send(devobj, kLabelDirection, direction.run, direction.rise);
  Send(devobj, kLabelFont, static_cast<double>(size), style == 2 || style == 3 ? 1 : 0,
       style == 1 || style == 3 ? 3 : 0, state.fontIdBase);
  SendBytes(devobj, kLabelRop, sizeof kLabelRop - 1);
  if (pages != 1) {
    Send(devobj, kLabelWindow, x, y, page.left, page.top, page.right, page.bottom);
  }
  if (v != 1.0f) {
    // The document shrinks (or grows) inside its own logical page, from that page's corner.
    const double left = page.left;
    const double top = page.top;
    Send(devobj, kLabelScaledWindow, x, y, left, top,
         left + static_cast<double>(v) * (static_cast<double>(page.right) - left),
         top + static_cast<double>(v) * (static_cast<double>(page.bottom) - top));
  }
  SendBytes(devobj, kLabelStart, sizeof kLabelStart - 1);
  // A text that cannot be converted prints as an empty label: the label is closed all the
  // same, or the printer would take the rest of the job as its text.
  char label[kMaxLabelTextBytes + 1];
  const int labelBytes = ToAnsi(text, label, sizeof label);
  if (labelBytes > 0) SendBytes(devobj, label, static_cast<std::size_t>(labelBytes));
  Send(devobj, kLabelEnd, kLabelTerminator);
  SendBytes(devobj, kLabelUndo, sizeof kLabelUndo - 1);
  SendBytes(devobj, kLeaveVector, sizeof kLeaveVector - 1);
  EndWatermark(devobj, dm, shifted);
}

}  // namespace vq
