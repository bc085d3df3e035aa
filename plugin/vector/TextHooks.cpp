/*
 * Prints text and the rectangles that go with it. TextOut passes a call to the host unless the job
 * is in colour with vector output enabled; then VectorTextOut draws the background, the glyphs and
 * the extra rectangles, in that order. Glyphs go through UniTextOut, or for certain faces through
 * DrawGlyphBitmaps, which blits them one at a time. Background and extra rectangles share
 * DrawTextRectangles, which expects a list closed by an all-zero rectangle and leaves its clip
 * window set.
 */
#include "vector/TextHooks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "core/HostPassThrough.h"
#include "core/HostServices.h"
#include "core/LocalBlock.h"
#include "core/PclOutput.h"
#include "ddi/engine.h"
#include "devicecmd/ColourControl.h"
#include "devicecmd/ColourTags.h"
#include "gdi/textobjects.h"
#include "settings/RenderDevmode.h"
#include "vector/BitmapHooks.h"
#include "vector/Clipping.h"
#include "vector/ImageSender.h"
#include "vector/PaintSpec.h"
#include "vector/PathWriter.h"
#include "vector/VectorState.h"

namespace vq {
namespace {

constexpr std::uint16_t kTextPaletteStale = 0x0002;  // colourSetupFlags: rebuild palette 5
constexpr int kTextPalette = 5;
constexpr ROP4 kGlyphRop = 0xFC;
constexpr std::size_t kFaceNameUnits = 16;
constexpr const char* kBitmapFaces[] = {"avant", "eurostile"};

// GDI ends a list of text rectangles with one whose four sides are all 0.
bool IsListEnd(const RECTL& r) {
  return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

BOOL HostTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                 RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                 MIX mix) {
  return PassToHost<kHookTextOut, PFN_DrvTextOut>(DevobjOf(pso), FALSE, pso, pstro, pfo, pco,
                                                  prclExtra, prclOpaque, pboFore, pboOpaque,
                                                  pptlOrg, mix);
}

// The text on a vector page. Answers false in *started when the vector output could not take
// the call, which then goes to the host whole.
BOOL VectorTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                   RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                   MIX mix, bool* started) {
  DEVOBJ* devobj = DevobjOf(pso);
  RenderPdev* pdev = PdevOf(devobj);
  if (prclOpaque != nullptr) {
    // The background is a list of its own, ended like GDI's extra rectangles.
    LocalBlock list(2 * sizeof(RECTL));
    // Nothing has been drawn yet, so the host can still take the whole call without anything
    // appearing twice.
    if (!list) {
      *started = false;
      return FALSE;
    }
    // Only the first of the two rectangles is written. The second has to read as four zeros,
    // because it is the end mark at which DrawTextRectangles stops.
    list.As<RECTL>()[0] = *prclOpaque;
    DrawTextRectangles(devobj, list.As<RECTL>(), pboOpaque, pptlOrg, pco, mix);
    // Under a complex clip the window of the last clip rectangle is still set and would cut the
    // glyphs that follow.
    ResetInputWindow(devobj, false);
  }
  *started = true;
  if ((pdev->colourSetupFlags & kTextPaletteStale) != 0) {
    if (DevmodeInt32<devmode::kGrayscale>(devobj->pOEMDM) == 1) {
      pdev->currentPatternTransparency = 0;
      SetTransparency(devobj, 0, 1, 0);
    } else {
      SetTransparency(devobj, 0, 1, kForceSourceTransparency);
    }
    DefineObjectPalette(devobj, kTextPalette, 0, 1);
    pdev->colourSetupFlags =
        static_cast<std::uint16_t>(pdev->colourSetupFlags & ~kTextPaletteStale);
  }
  MoveCursorX(devobj, 0, kMoveGraphics);
  MoveCursorY(devobj, 0, kMoveGraphics);
  BOOL result = FALSE;
  if (FaceNameNeedsBitmaps(pfo)) {
    result = DrawGlyphBitmaps(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                              pptlOrg, mix)
                 ? TRUE
                 : FALSE;
  } else {
    SendColourTags(devobj, u"Text");
    if (pdev->currentColourContext != 0) {
      SetTransparency(devobj, 0, 1, kForceSourceTransparency);
    }
    SelectPalette(devobj, kTextPalette);
    SetBrushForeground(devobj, pboFore, pptlOrg);
    SetRopFromMix(devobj, mix);
    // Palette, brush colour and raster operation are set first; vector mode is ended last, because
    // UniTextOut sends the text through Unidrv and not through the vector writer.
    EndVectorMode(devobj);
    result =
        UniTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix)
            ? TRUE
            : FALSE;
  }
  // Underline and strike-out go over the glyphs, in the text's colour.
  if (prclExtra != nullptr) DrawTextRectangles(devobj, prclExtra, pboFore, pptlOrg, pco, mix);
  return result;
}

// Blits one glyph at its position; false when its bitmap cannot be had or made.
bool DrawGlyph(SURFOBJ* pso, FONTOBJ* pfo, CLIPOBJ* pco, BRUSHOBJ* pboFore, GLYPHPOS& glyph) {
  HGLYPH handle = glyph.hg;
  GLYPHDATA* data = nullptr;
  if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &handle, reinterpret_cast<PVOID*>(&data)) != 1 ||
      data == nullptr || data->gdf.pgb == nullptr) {
    return false;
  }
  const GLYPHBITS& bits = *data->gdf.pgb;
  const LONG cx = bits.sizlBitmap.cx;
  const LONG cy = bits.sizlBitmap.cy;
  if (cx <= 0 || cy <= 0) return true;  // nothing to paint
  const HBITMAP bitmap = EngCreateBitmap(SIZEL{cx, cy}, cx + 31, BMF_1BPP, BMF_TOPDOWN, nullptr);
  if (bitmap == nullptr) return false;
  const auto surfaceHandle = reinterpret_cast<HSURF>(bitmap);
  SURFOBJ* surface = EngLockSurface(surfaceHandle);
  if (surface == nullptr) {
    EngDeleteSurface(surfaceHandle);
    return false;
  }
  // Glyph rows are padded to whole bytes only: 20 pixels take (20 + 7) / 8 = 3 bytes. The
  // surface's rows lie lDelta bytes apart, which can be more, so the bitmap is copied row by row
  // and not as one block.
  const std::size_t rowBytes = (static_cast<std::size_t>(cx) + 7) / 8;
  auto* scan = static_cast<BYTE*>(surface->pvScan0);
  for (LONG row = 0; row < cy; ++row) {
    std::memcpy(scan + row * surface->lDelta, bits.aj + row * rowBytes, rowBytes);
  }
  // ptlOrigin is the offset from the glyph's position to the bitmap's upper-left corner. A glyph
  // at 100,200 with origin 2,-15 and a bitmap of 20 by 18 covers 102,185 to 122,203.
  RECTL target{glyph.ptl.x + bits.ptlOrigin.x, glyph.ptl.y + bits.ptlOrigin.y, 0, 0};
  target.right = target.left + cx;
  target.bottom = target.top + cy;
  const RECTL bounds = pco != nullptr ? pco->rclBounds : target;
  RECTL visible;
  if (IntersectRectangles(target, bounds, &visible)) {
    // The part of the bitmap that lands on the visible rectangle, whatever kind of clip cut it:
    // starting at the bitmap's corner would shift a glyph cut by a region's bounds.
    POINTL source{visible.left - target.left, visible.top - target.top};
    BitBlt(pso, surface, nullptr, nullptr, nullptr, &visible, &source, nullptr, pboFore, nullptr,
           kGlyphRop);
  }
  EngUnlockSurface(surface);
  EngDeleteSurface(surfaceHandle);
  return true;
}

// Sets both text-bitmap flags for its life.
class GlyphBitmapScope {
 public:
  explicit GlyphBitmapScope(RenderPdev* pdev) : pdev_(pdev) {
    pdev_->glyphBitmapActive = 1;
    pdev_->glyphBitmapColour = 1;
  }
  // The flags go to 0, not back to their earlier values, so scopes must not be nested: the inner
  // one would clear the flags for the rest of the outer one.
  ~GlyphBitmapScope() {
    pdev_->glyphBitmapActive = 0;
    pdev_->glyphBitmapColour = 0;
  }
  GlyphBitmapScope(const GlyphBitmapScope&) = delete;
  GlyphBitmapScope& operator=(const GlyphBitmapScope&) = delete;

 private:
  RenderPdev* pdev_;
};

}  // namespace

BOOL TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
             RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
             MIX mix) noexcept {
  // The foreground brush is copied so that its colour can be changed for the host call without
  // touching the caller's object. Without a foreground brush the copy stays zero and is not passed
  // on.
  BRUSHOBJ local{};
  if (pboFore != nullptr) {
    local.iSolidColor = pboFore->iSolidColor;
    local.pvRbrush = pboFore->pvRbrush;
    local.flColorType = pboFore->flColorType;
  }
  DEVOBJ* devobj = DevobjOf(pso);
  RenderPdev* pdev = PdevOf(devobj);
  const void* dm = devobj != nullptr ? devobj->pOEMDM : nullptr;
  if (pdev == nullptr || dm == nullptr) {
    return HostTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg,
                       mix);
  }
  if (DevmodeInt32<devmode::kColorMode>(dm) == kColorModeColour && pdev->vectorEnabled != 0) {
    bool started = false;
    const BOOL result = VectorTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore,
                                      pboOpaque, pptlOrg, mix, &started);
    // Once started, the call ends here even when the result is FALSE: the background may already
    // be on the page, and the host would draw it again.
    if (started) return result;
  } else if (pdev->textAsBlack != 0 && prclOpaque == nullptr && prclExtra == nullptr &&
             pboFore != nullptr && pboFore->iSolidColor != kWhite) {
    // Plain coloured text prints black; a pattern brush becomes solid black too.
    local.iSolidColor = 0;
  }
  // The copy is passed whenever textAsBlack is set, but it is black only if the branch above ran.
  // White text, and text with a background or extra rectangles, keeps the colour copied from the
  // caller.
  BRUSHOBJ* fore = pdev->textAsBlack != 0 && pboFore != nullptr ? &local : pboFore;
  return HostTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, fore, pboOpaque, pptlOrg, mix);
}

bool DrawGlyphBitmaps(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL*, RECTL*,
                      BRUSHOBJ* pboFore, BRUSHOBJ*, POINTL*, MIX) noexcept {
  DEVOBJ* devobj = DevobjOf(pso);
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || devobj->pOEMDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (DevmodeInt32<devmode::kColorMode>(devobj->pOEMDM) == kColorModeMonochrome) return false;
  if (pstro == nullptr || pfo == nullptr) return false;
  // White pixels of the glyph bitmaps must leave the page as it is.
  SetTransparency(devobj, 0, 1, kForceSourceTransparency | kForcePatternTransparency);
  const GlyphBitmapScope scope(pdev);
  const auto drawBatch = [&](GLYPHPOS* glyphs, ULONG count) {
    for (ULONG i = 0; i < count; ++i) {
      // The first glyph that fails ends the batch; those before it stay on the page.
      if (!DrawGlyph(pso, pfo, pco, pboFore, glyphs[i])) return false;
    }
    return true;
  };
  // A string with pgp set has all its glyph positions at hand. Otherwise they come in batches, and
  // the last batch arrives together with FALSE, so it is drawn before the loop tests that answer.
  if (pstro->pgp != nullptr) return drawBatch(pstro->pgp, pstro->cGlyphs);
  STROBJ_vEnumStart(pstro);
  BOOL more = TRUE;
  while (more) {
    ULONG count = 0;
    GLYPHPOS* glyphs = nullptr;
    more = STROBJ_bEnum(pstro, &count, &glyphs);
    if (count > 0 && (glyphs == nullptr || !drawBatch(glyphs, count))) return false;
  }
  return true;
}

bool TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                     RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                     MIX mix) noexcept {
  return DrawGlyphBitmaps(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg,
                          mix);
}

bool FaceNameNeedsBitmaps(FONTOBJ* pfo) noexcept {
  if (pfo == nullptr) return false;
  const IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
  // dpwszFaceName is a byte offset from the start of the metrics, so it must lie inside the cjThis
  // bytes they occupy.
  if (ifi == nullptr || ifi->dpwszFaceName <= 0 ||
      static_cast<ULONG>(ifi->dpwszFaceName) >= ifi->cjThis) {
    return false;
  }
  const auto* face =
      reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName);
  // The number of whole characters between the name's start and the end of the metrics; it stops
  // the scan below when a name has no terminating NUL.
  const std::size_t room = (ifi->cjThis - static_cast<ULONG>(ifi->dpwszFaceName)) / sizeof(WCHAR);
  std::size_t units = 0;
  while (units < kFaceNameUnits && units < room && face[units] != 0) ++units;
  // The longest run of whole characters that fits the bytes compared: a double-byte character
  // of the code page is never split into a lead byte that would pair with the NUL.
  char name[kFaceNameUnits * 4 + 1] = {};
  ULONG bytes = 0;
  WCHAR part[kFaceNameUnits];
  // Each try converts one character fewer, until the result fits the bytes compared. If even a
  // single character is too long, bytes ends as 0 and the name matches nothing.
  for (std::size_t kept = units; kept > 0; --kept) {
    std::copy(face, face + kept, part);
    bytes = 0;
    EngUnicodeToMultiByteN(name, sizeof name - 1, &bytes, part,
                           static_cast<ULONG>(kept * sizeof(WCHAR)));
    if (bytes <= kFaceNameTestBytes) break;
    bytes = 0;
  }
  // The buffer can still hold the tail of a longer try, so the length comes from the last
  // conversion and not from a search for a NUL.
  std::string_view text(name, std::min<std::size_t>(bytes, kFaceNameTestBytes));
  std::string lower(text);
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values, for
  // which its behaviour is undefined.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* wanted : kBitmapFaces) {
    if (lower.find(wanted) != std::string::npos) return true;
  }
  return false;
}

bool DrawTextRectangles(PDEVOBJ devobj, const RECTL* rects, BRUSHOBJ* brush,
                        const POINTL* brushOrigin, CLIPOBJ* clip, MIX mix) noexcept {
  RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || rects == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  SendColourTags(devobj, u"Graphics");
  SetRopFromMix(devobj, mix);
  PaintSpec fill{};
  MakeFillPaint(devobj, &fill, brushOrigin, brush, 0);
  SelectFillPaint(devobj, &fill);
  SetPenWidth(devobj, 0.0f, false);
  // This has to come before complexClip is read below, since SetupClip is what records whether the
  // clip needs more than one window.
  SetupClip(devobj, clip);
  const auto drawList = [&] {
    // There is no count: the loop runs until the all-zero rectangle, so a list without one would
    // be read past its end.
    for (const RECTL* r = rects; !IsListEnd(*r); ++r) DrawRectangle(devobj, *r);
  };
  CLIPOBJ* complex = pdev->vectorStateCaches.complexClip;
  if (complex == nullptr) {
    drawList();
    return true;
  }
  // VQ-GL/2 clips to one window: the list goes once into the window of every clip rectangle.
  CLIPOBJ_cEnumStart(complex, FALSE, CT_RECTANGLES, CD_LEFTDOWN, 0);
  ENUMRECTS window{};
  for (bool more = true; more;) {
    more = CLIPOBJ_bEnum(complex, sizeof window, reinterpret_cast<ULONG*>(&window)) != FALSE;
    // The jump goes to the loop's test, so an empty last answer ends the loop and an empty earlier
    // one just asks for the next rectangle.
    if (window.c == 0) continue;
    SetInputWindow(devobj, &window.arcl[0], false);
    drawList();
  }
  return true;
}

}  // namespace vq
