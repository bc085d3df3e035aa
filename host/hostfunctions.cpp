#include "hostfunctions.h"

#include <array>
#include <string>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "ddi/engine.h"
#include "device.h"
#include "featureoptions.h"
#include "fonts/DeviceFont.h"
#include "fonts/FontDownload.h"
#include "render/Drawing.h"
#include "render/Paint.h"
#include "render/RasterSender.h"
#include "win32/text.h"

namespace vq::host {
namespace {

// Null comes back when the surface has no host device. A null name skips the trace entry but still
// returns the device.
HostDevice* Traced(SURFOBJ* surface, const char* name) {
  HostDevice* device = HostDevice::FromSurface(surface);
  if (device != nullptr && name != nullptr) device->trace().Add(std::string("host ") + name);
  return device;
}

// The page the host draws on for a device: made at the page's (or band's) start, sent at the
// end of each band or page, and on a vector page after each call the plug-in hands back, so
// that the page keeps its stacking order.
// The surface is made only when the host first draws on the page: a page the plug-in draws
// alone needs none.
struct PageRender {
  std::unique_ptr<render::PageSurface> surface;
  std::optional<render::SurfaceSpec> spec;  // the page's surface, once it is wanted; none on an
                                            // empty page
  int band = 0;                             // the band being drawn
  bool vectorPage = false;
  // The device's halftone and palette as the page started.
  HostDevice::HalftonePatternData halftone;
  std::vector<ULONG> palette;
  // Off a vector page, the characters of downloaded fonts printed since the surface last went
  // out wait for it, with the rectangles their glyphs may cover: what the host drew before them
  // goes out first, and what it draws after them clear of those rectangles joins the surface,
  // where its white covers what it lies on (a block of its own over paper already printed could
  // only add black). A call that may paint where waiting characters lie sends them first.
  std::string heldText;
  std::vector<RECTL> heldBoxes;
  RECTL heldBounds{0, 0, 0, 0};  // all of them
};
// The entry points are free functions with no object of their own, so the page is kept here
// between calls. An entry stays until EndRender, EndDoc or ForgetRender removes it.
std::map<const HostDevice*, PageRender>& Renders() {
  static std::map<const HostDevice*, PageRender> renders;
  return renders;
}

// Both must hold: a colour devmode and the GraphicsMode option VQGL2MODE. StartRender asks once
// and stores the answer, so a change in the middle of a page has no effect until the next start.
bool IsVectorPage(HostDevice* device) {
  const auto& features = device->job().description.features;
  const auto mode = features.find("GraphicsMode");
  return device->publicDevmode().dmColor == DMCOLOR_COLOR && mode != features.end() &&
         mode->second == "VQGL2MODE";
}

// The surface of the page a device last finished, kept for its next page.
std::map<const HostDevice*, std::unique_ptr<render::PageSurface>>& SpareSurfaces() {
  static std::map<const HostDevice*, std::unique_ptr<render::PageSurface>> spares;
  return spares;
}

// Returns a reference to the pointer itself, so that SetPageImages can assign through the call and
// SendDrawn reads the same variable.
render::PageImages*& PageImagesWanted() {
  static render::PageImages* images = nullptr;
  return images;
}

// The host's surface for the page, made (or the last page's taken again) when it is first
// wanted; null on an empty page.
render::PageSurface* SurfaceOf(HostDevice* device, PageRender& page) {
  if (page.surface != nullptr || !page.spec) return page.surface.get();
  const render::SurfaceSpec& spec = *page.spec;
  // The last page's surface, when it has this page's size, saves making a page's worth of
  // memory again.
  auto& spare = SpareSurfaces()[device];
  if (spare != nullptr && spare->width() == spec.width && spare->height() == spec.height &&
      spare->resolution() == spec.resolution && spare->colour() == spec.colour &&
      spare->bands() == spec.bands) {
    page.surface = std::move(spare);
    page.surface->StartBand(0);
    page.surface->SetHalftonePattern(nullptr, 0, 0);  // the host's own again
    page.surface->TakeDrawnArea();
  } else {
    spare.reset();
    std::string error;
    page.surface = render::PageSurface::Create(spec, &error);
    if (page.surface == nullptr) {
      device->trace().Add("host page refused: " + error);
      page.spec.reset();
      return nullptr;
    }
  }
  if (page.band != 0) page.surface->StartBand(page.band);
  page.surface->SetDrawnWhiteOpaque(page.vectorPage);
  if (!page.halftone.thresholds.empty()) {
    page.surface->SetHalftonePattern(page.halftone.thresholds.data(), page.halftone.width,
                                     page.halftone.height);
  }
  page.surface->SetDevicePalette(page.palette);
  return page.surface.get();
}

// Starts the host's page: false (with the reason in the trace) when the page is too large. A
// device without paper has an empty page, on which every call draws nothing.
bool StartRender(HostDevice* device) {
  PageRender& page = Renders()[device];
  if (page.surface != nullptr) SpareSurfaces()[device] = std::move(page.surface);
  page.spec.reset();
  page.band = 0;
  const SIZEL size = device->surface()->sizlBitmap;
  if (size.cx <= 0 || size.cy <= 0) return true;
  const GDIINFO& gdi = device->gdiInfo();
  render::SurfaceSpec spec{device->surface()->sizlBitmap.cx, device->surface()->sizlBitmap.cy,
                           static_cast<LONG>(gdi.ulLogPixelsX), gdi.cBitsPixel == 24,
                           device->job().description.bands > 0 ? device->bandsPerPage : 1};
  std::string error;
  if (!render::PageSurface::Check(spec, &error)) {
    device->trace().Add("host page refused: " + error);
    return false;
  }
  page.spec = spec;
  page.vectorPage = IsVectorPage(device);
  page.halftone = {};
  if (device->publicDevmode().dmDitherType == DMDITHER_USER &&
      !device->halftonePattern.thresholds.empty()) {
    page.halftone = device->halftonePattern;
  }
  page.palette.clear();
  if (const PaletteInfo* info = LookupPalette(device->devInfo().hpalDefault);
      info != nullptr && info->mode == PAL_INDEXED) {
    page.palette.assign(info->colours, info->colours + info->colourCount);
  }
  // The page pictures show every page, drawn on or not.
  if (PageImagesWanted() != nullptr) return SurfaceOf(device, page) != nullptr;
  return true;
}

// Sends what was drawn since the last send, over the printer state the stream has left; the
// surface starts white again after it on a vector page or where `clear` asks for it.
// The printer's state as the spool has left it so far.
const PrinterGraphicsState& PrinterStateNow(HostDevice* device) {
  const auto& bytes = device->spool().bytes();
  return device->printerState().Follow(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      device->spool().sent());
}

// Characters of downloaded fonts into the stream, in the black the host's raster prints with
// unless the plug-in chose their colour, out of VQ-GL/2 for them where the printer is in it.
void SendCharacters(HostDevice* device, std::string characters, bool black, bool colour) {
  const PrinterGraphicsState state = PrinterStateNow(device);
  if (black) {
    characters = render::SolidBlackBegin(colour) + characters + render::SolidBlackEnd(state);
  }
  if (state.vectorMode) characters = "\x1b%0A" + characters + "\x1b%0B";
  device->spool().Append(SpoolRoute::Host, characters.data(), characters.size());
  // The characters leave the state as they found it.
  device->printerState().Skip(device->spool().size());
}

// The characters waiting for the surface.
void SendHeldText(HostDevice* device, PageRender& page) {
  page.heldBoxes.clear();
  page.heldBounds = {0, 0, 0, 0};
  if (page.heldText.empty()) return;
  SendCharacters(device, std::move(page.heldText), true, page.spec && page.spec->colour);
  page.heldText.clear();
}

void SendDrawn(HostDevice* device, PageRender& page, bool clear = false) {
  if (page.surface == nullptr) {
    SendHeldText(device, page);
    return;
  }
  const PrinterGraphicsState state = PrinterStateNow(device);
  const RECTL area = page.surface->TakeDrawnArea();
  if (PageImagesWanted() != nullptr)
    PageImagesWanted()->Add(device->pageNumber, *page.surface, area);
  const std::string out =
      render::EncodeRaster(*page.surface, area, state, device->job().description.cursorOrigin);
  if (!out.empty()) device->spool().Append(SpoolRoute::Host, out.data(), out.size());
  device->printerState().Skip(device->spool().size());
  // What went out stays on the paper; the surface starts white again so that a later call
  // never sends it a second time over what the plug-in drew since.
  if (page.vectorPage || clear) page.surface->Clear(area);
  SendHeldText(device, page);
}

// Where a call may paint: its own rectangle cut to its clip's bounds.
RECTL ClippedReach(CLIPOBJ* clip, const RECTL& own) {
  const RECTL ordered = render::Ordered(own);
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) return ordered;
  return render::Intersect(ordered, render::Ordered(clip->rclBounds));
}
constexpr RECTL kEverywhere{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
RECTL ReachOf(const RECTL* rect) { return rect != nullptr ? *rect : kEverywhere; }
// The parallelogram of a PlgBlt's three corners (28.4 fixed point), whole pixels round it.
RECTL ParallelogramReach(const POINTFIX* points) {
  if (points == nullptr) return kEverywhere;
  const long long xs[] = {points[0].x, points[1].x, points[2].x,
                          static_cast<long long>(points[1].x) + points[2].x - points[0].x};
  const long long ys[] = {points[0].y, points[1].y, points[2].y,
                          static_cast<long long>(points[1].y) + points[2].y - points[0].y};
  const auto pixel = [](long long fix, bool up) {
    return static_cast<LONG>(
        std::clamp((up ? fix + 15 : fix) / 16 + (up ? 1 : -1), -(1ll << 30), 1ll << 30));
  };
  return {pixel(*std::min_element(xs, xs + 4), false), pixel(*std::min_element(ys, ys + 4), false),
          pixel(*std::max_element(xs, xs + 4), true), pixel(*std::max_element(ys, ys + 4), true)};
}

// Before a host call paints: the characters waiting where it may paint go out first, with what
// was drawn before them, so that the call lies over them. `reach` is asked only while characters
// wait.
template <typename Reach>
void BeforeDrawing(HostDevice* device, PageRender& page, Reach reach) {
  if (page.heldBoxes.empty()) return;
  const RECTL area = reach();
  if (render::IsEmpty(render::Intersect(page.heldBounds, area))) return;
  for (const RECTL& box : page.heldBoxes) {
    if (!render::IsEmpty(render::Intersect(box, area))) {
      SendDrawn(device, page, true);
      return;
    }
  }
}

// The page a host drawing call draws on, started when the device has none, traced unless
// `name` is null; null when the device has no page to draw on.
PageRender* RenderOf(SURFOBJ* surface, const char* name, HostDevice** device) {
  *device = Traced(surface, name);
  if (*device == nullptr) return nullptr;
  auto found = Renders().find(*device);
  if (found == Renders().end()) {
    if (!StartRender(*device)) return nullptr;
    found = Renders().find(*device);
  }
  return found->second.spec ? &found->second : nullptr;
}

// The surface a host drawing call draws on, traced unless `name` is null, once the characters
// waiting where the call may paint (`reach`) went out; null when the device has no page.
template <typename Reach>
render::PageSurface* Drawing(SURFOBJ* surface, const char* name, HostDevice** device, Reach reach) {
  PageRender* page = RenderOf(surface, name, device);
  if (page == nullptr) return nullptr;
  BeforeDrawing(*device, *page, reach);
  return SurfaceOf(*device, *page);
}

// A device whose page is empty: nothing of any call lies on it.
bool EmptyPage(HostDevice* device) {
  const auto found = Renders().find(device);
  return device != nullptr && found != Renders().end() && !found->second.spec &&
         (device->surface()->sizlBitmap.cx <= 0 || device->surface()->sizlBitmap.cy <= 0);
}

// The end of a drawing call: on a vector page its area goes out at once.
BOOL Drawn(HostDevice* device, bool ok) {
  auto found = Renders().find(device);
  if (found != Renders().end() && found->second.vectorPage) SendDrawn(device, found->second);
  return ok ? TRUE : FALSE;
}

// The fonts each device's job downloaded.
std::map<const HostDevice*, fonts::FontDownloads>& Downloads() {
  static std::map<const HostDevice*, fonts::FontDownloads> downloads;
  return downloads;
}

// Whether a string may print as a downloaded font, and why not when it may not (empty where
// the job asks for its text as graphics, which needs no note).
bool MayDownload(HostDevice* device, PageRender& page, bool colourSet, STROBJ* text, CLIPOBJ* clip,
                 BRUSHOBJ* fore, MIX mix, std::string* why) {
  if (device->publicDevmode().dmTTOption == DMTT_BITMAP) return false;
  // The page pictures hold what the host drew, its text with it.
  if (PageImagesWanted() != nullptr || text == nullptr) return false;
  if (device->job().description.bands > 0) {
    *why = "the page is printed in bands";
    return false;
  }
  constexpr MIX kCopyPen = 13;  // R2_COPYPEN, foreground and background alike
  if ((mix & 0xFF) != kCopyPen || (mix >> 8 & 0xFF) != kCopyPen) {
    *why = "the text is drawn with a mix";
    return false;
  }
  if (clip != nullptr && clip->iDComplexity != DC_TRIVIAL) {
    const RECTL& box = text->rclBkGround;
    const RECTL& bounds = clip->rclBounds;
    if (clip->iDComplexity != DC_RECT || box.left < bounds.left || box.top < bounds.top ||
        box.right > bounds.right || box.bottom > bounds.bottom) {
      *why = "the text is clipped";
      return false;
    }
  }
  // The plug-in sets the text's colour on a vector page; elsewhere the host prints black text
  // in the black its raster uses.
  // A pattern brush (a hatch, a bitmap) is no colour a font's characters can take, whoever
  // selected the colour.
  if (fore == nullptr || fore->iSolidColor == 0xFFFFFFFF) {
    *why = "the text's brush is a pattern";
    return false;
  }
  if (!(colourSet && page.vectorPage)) {
    BYTE colour[3] = {255, 255, 255};
    render::PageSurface::DeviceColourBytes(page.palette, page.spec->colour, fore->iSolidColor,
                                           colour);
    const bool black = colour[0] == 0 && (!page.spec->colour || (colour[1] == 0 && colour[2] == 0));
    if (!black) {
      *why = "the text's colour is not black";
      return false;
    }
    if (PrinterStateNow(device).logicalOperation != 252) {
      *why = "the printer's logical operation is not the default";
      return false;
    }
  }
  return true;
}

// A string drawn by the host: as characters of a downloaded font where it can, else as the
// glyphs' pictures on the host's page (with a trace line saying why). The opaque rectangle
// goes out under the characters and the extra rectangles over them, unless the plug-in drew
// them.
// The page's surface is made only for what is drawn on it: characters of a downloaded font on
// a vector page need none.
bool HostText(HostDevice* device, PageRender& page, bool colourSet, STROBJ* text, FONTOBJ* font,
              CLIPOBJ* clip, RECTL* extra, RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* back,
              POINTL* origin, MIX mix) {
  const auto draw = [&](STROBJ* glyphs, RECTL* extraRects, RECTL* opaqueRect) {
    render::PageSurface* surface = SurfaceOf(device, page);
    return surface != nullptr && render::TextOut(*surface, glyphs, font, clip, extraRects,
                                                 opaqueRect, fore, back, origin, mix);
  };
  // What the string's pieces may cover: the text's background box (grown by a quarter of its
  // height for glyphs that reach past it), the opaque rectangle, the extra rectangles.
  const auto textReach = [&] {
    const RECTL box = render::Ordered(text->rclBkGround);
    const LONG grow = (box.bottom - box.top) / 4 + 2;
    return ClippedReach(clip,
                        {box.left - grow, box.top - grow, box.right + grow, box.bottom + grow});
  };
  const auto extraReach = [&] {
    RECTL area{0, 0, 0, 0};
    for (int i = 0; extra != nullptr && i < 64 && !render::IsEmpty(render::Ordered(extra[i])); ++i)
      area = render::Union(area, render::Ordered(extra[i]));
    return ClippedReach(clip, area);
  };
  std::string why;
  if (!MayDownload(device, page, colourSet, text, clip, fore, mix, &why)) {
    if (!why.empty()) device->trace().Add("host text drawn as graphics: " + why);
    BeforeDrawing(device, page, [&] {
      RECTL area = text != nullptr ? textReach() : RECTL{0, 0, 0, 0};
      if (opaque != nullptr) area = render::Union(area, ClippedReach(clip, *opaque));
      return render::Union(area, extraReach());
    });
    return draw(text, extra, opaque);
  }
  // The plug-in that hands the host its text has drawn the rectangles itself, and a raster
  // block between its colour and the characters would take the colour away.
  const bool rectangles = !(colourSet && page.vectorPage);
  // Off a vector page the characters wait for the surface (PageRender::heldText); on one, what
  // the host drew before goes out first, so that the characters lie over it.
  const bool hold = !page.vectorPage;
  if (rectangles && opaque != nullptr) {
    if (hold) BeforeDrawing(device, page, [&] { return ClippedReach(clip, *opaque); });
    if (!draw(nullptr, nullptr, opaque)) return false;
  }
  if (!hold) SendDrawn(device, page, true);
  const fonts::PrintPlacement placement{
      device->gdiInfo().ulLogPixelsX > 0 ? static_cast<LONG>(device->gdiInfo().ulLogPixelsX) : 600,
      device->job().description.cursorOrigin};
  std::string out;
  std::vector<RECTL> inked;  // where the characters' pixels may lie
  bool printed = false;
  // With device fonts substituted, a face the description gives a device font for prints in
  // it where the device font can carry the string; anything else is downloaded.
  if (device->publicDevmode().dmTTOption == DMTT_SUBDEV) {
    FontObjectFacts facts;
    const auto& substitutions = device->job().description.fontSubstitutions;
    const auto substitute = QueryFontObject(font, &facts)
                                ? substitutions.find(Utf16ToUtf8(facts.faceName))
                                : substitutions.end();
    if (substitute == substitutions.end()) {
      if (!device->fontSubstitutionNoted) {
        device->trace().Add("host text: no device font substitutes for TrueType fonts; downloaded");
        device->fontSubstitutionNoted = true;
      }
    } else if (!(printed = fonts::DeviceFontText(text, font, substitute->second, placement, &out,
                                                 &why))) {
      device->trace().Add("host text: the device font for \"" + substitute->first +
                          "\" cannot print the string (" + why + "); downloaded");
    }
  }
  if (!printed) {
    fonts::FontDownloads& downloads =
        Downloads()
            .try_emplace(device, static_cast<size_t>(device->job().description.fontMemory))
            .first->second;
    printed = downloads.Print(text, font, placement, &out, &why, &inked);
  }
  if (!out.empty() && hold) {
    page.heldText += out;
  } else if (!out.empty()) {
    SendCharacters(device, std::move(out), !(colourSet && page.vectorPage), page.spec->colour);
  }
  if (!printed) {
    device->trace().Add("host text drawn as graphics: " + why);
    BeforeDrawing(device, page, textReach);
    if (!draw(text, nullptr, nullptr)) return false;
  }
  // The string's own extra rectangles lie under its characters rather than over them: both
  // are black.
  if (rectangles && extra != nullptr) {
    BeforeDrawing(device, page, extraReach);
    if (!draw(nullptr, extra, nullptr)) return false;
  }
  // The characters wait with where their pixels may lie (a device font's: the whole string's).
  if (printed && hold && inked.empty()) inked.push_back(textReach());
  if (printed && hold) {
    for (const RECTL& box : inked) {
      page.heldBoxes.push_back(box);
      page.heldBounds = render::Union(page.heldBounds, box);
    }
    // Every later call is looked up among the waiting rectangles: past a few thousand (a page
    // of scattered labels) they go out, so that a call's look-up stays short.
    constexpr size_t kMostHeldBoxes = 4096;
    if (page.heldBoxes.size() > kMostHeldBoxes) SendDrawn(device, page, true);
  }
  return true;
}

// A host text call: nothing of it lies on an empty page.
BOOL HostTextCall(SURFOBJ* surface, const char* name, bool colourSet, STROBJ* text, FONTOBJ* font,
                  CLIPOBJ* clip, RECTL* extra, RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* back,
                  POINTL* origin, MIX mix) {
  HostDevice* device = nullptr;
  PageRender* page = RenderOf(surface, name, &device);
  if (page == nullptr) return EmptyPage(device) ? TRUE : FALSE;
  return Drawn(device, HostText(device, *page, colourSet, text, font, clip, extra, opaque, fore,
                                back, origin, mix));
}

// A host drawing call: `reach` is where it may paint (asked only while characters wait).
#define VQ_HOST_DRAW(surfaceArg, name, reach, call)                                      \
  HostDevice* device = nullptr;                                                          \
  render::PageSurface* page = Drawing(surfaceArg, name, &device, [&] { return reach; }); \
  if (page == nullptr) return EmptyPage(device) ? TRUE : FALSE;                          \
  return Drawn(device, call)

// The host realizes brushes for its own drawing: the pattern in the surface's pixels.
BOOL RealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* xlate,
                  ULONG) {
  HostDevice* device = nullptr;
  render::PageSurface* page = Drawing(target, "DrvRealizeBrush", &device, [] {
    return RECTL{0, 0, 0, 0};
  });
  if (page == nullptr) return EmptyPage(device) ? TRUE : FALSE;
  if (brush == nullptr) return FALSE;
  render::RealizedBrush realized;
  if (!render::RealizePattern(*page, pattern, xlate, &realized)) return FALSE;
  const size_t bytes = 2 * sizeof(LONG) + realized.pixels.size();
  auto* block = static_cast<BYTE*>(BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(bytes)));
  if (block == nullptr) return FALSE;
  std::memcpy(block, &realized.width, sizeof(LONG));
  std::memcpy(block + sizeof(LONG), &realized.height, sizeof(LONG));
  std::memcpy(block + 2 * sizeof(LONG), realized.pixels.data(), realized.pixels.size());
  return TRUE;
}
ULONG DitherColor(DHPDEV dhpdev, ULONG, ULONG, ULONG*) {
  HostDevice* device = HostDevice::FromDevobj(static_cast<const DEVOBJ*>(dhpdev));
  if (device != nullptr) device->trace().Add("host DrvDitherColor");
  return DCR_SOLID;  // GDI uses the nearest solid colour
}
BOOL CopyBits(SURFOBJ* dest, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* target,
              POINTL* from) {
  VQ_HOST_DRAW(dest, "DrvCopyBits", ClippedReach(clip, ReachOf(target)),
               render::CopyBits(*page, source, clip, xlate, target, from));
}
BOOL BitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
            RECTL* rect, POINTL* from, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* origin,
            ROP4 rop) {
  VQ_HOST_DRAW(
      target, "DrvBitBlt", ClippedReach(clip, ReachOf(rect)),
      render::BitBlt(*page, source, mask, clip, xlate, rect, from, maskPoint, brush, origin, rop));
}
BOOL StretchBlt(SURFOBJ* dest, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                COLORADJUST*, POINTL*, RECTL* target, RECTL* sourceRect, POINTL* maskPoint,
                ULONG mode) {
  VQ_HOST_DRAW(
      dest, "DrvStretchBlt", ClippedReach(clip, ReachOf(target)),
      render::StretchBlt(*page, source, mask, clip, xlate, target, sourceRect, maskPoint, mode));
}
BOOL StretchBltROP(SURFOBJ* dest, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   COLORADJUST*, POINTL*, RECTL* target, RECTL* sourceRect, POINTL* maskPoint,
                   ULONG mode, BRUSHOBJ* brush, DWORD rop) {
  VQ_HOST_DRAW(dest, "DrvStretchBltROP", ClippedReach(clip, ReachOf(target)),
               render::StretchBltROP(*page, source, mask, clip, xlate, target, sourceRect,
                                     maskPoint, brush, nullptr, rop, mode));
}
BOOL PlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
            COLORADJUST*, POINTL*, POINTFIX* points, RECTL* sourceRect, POINTL* maskPoint, ULONG) {
  VQ_HOST_DRAW(target, "DrvPlgBlt", ClippedReach(clip, ParallelogramReach(points)),
               render::PlgBlt(*page, source, mask, clip, xlate, points, sourceRect, maskPoint));
}
BOOL TransparentBlt(SURFOBJ* dest, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* target,
                    RECTL* sourceRect, ULONG colour, ULONG) {
  VQ_HOST_DRAW(dest, "DrvTransparentBlt", ClippedReach(clip, ReachOf(target)),
               render::TransparentBlt(*page, source, clip, xlate, target, sourceRect, colour));
}
BOOL AlphaBlend(SURFOBJ* dest, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* target,
                RECTL* sourceRect, BLENDOBJ* blend) {
  VQ_HOST_DRAW(dest, "DrvAlphaBlend", ClippedReach(clip, ReachOf(target)),
               render::AlphaBlend(*page, source, clip, xlate, target, sourceRect, blend));
}
BOOL GradientFill(SURFOBJ* dest, CLIPOBJ* clip, XLATEOBJ*, TRIVERTEX* vertices, ULONG count,
                  PVOID mesh, ULONG meshCount, RECTL* extents, POINTL*, ULONG mode) {
  VQ_HOST_DRAW(dest, "DrvGradientFill", ClippedReach(clip, ReachOf(extents)),
               render::GradientFill(*page, clip, vertices, count, mesh, meshCount, mode));
}
BOOL TextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
             RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* back, POINTL* origin, MIX mix) {
  return HostTextCall(surface, "DrvTextOut", false, text, font, clip, extra, opaque, fore, back,
                      origin, mix);
}
BOOL StrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                BRUSHOBJ* brush, POINTL* origin, LINEATTRS* line, MIX mix) {
  VQ_HOST_DRAW(surface, "DrvStrokePath",
               ClippedReach(clip, render::PathReach(path, transform, line)),
               render::StrokePath(*page, path, clip, transform, brush, origin, line, mix));
}
BOOL FillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin,
              MIX mix, FLONG options) {
  VQ_HOST_DRAW(surface, "DrvFillPath",
               ClippedReach(clip, render::PathReach(path, nullptr, nullptr)),
               render::FillPath(*page, path, clip, brush, origin, mix, options));
}
BOOL StrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                       BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill, POINTL* origin, MIX mix,
                       FLONG options) {
  VQ_HOST_DRAW(surface, "DrvStrokeAndFillPath",
               ClippedReach(clip, render::PathReach(path, transform, line)),
               render::StrokeAndFillPath(*page, path, clip, transform, stroke, line, fill, origin,
                                         mix, options));
}
BOOL Paint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin, MIX mix) {
  VQ_HOST_DRAW(surface, "DrvPaint", ClippedReach(clip, kEverywhere),
               render::Paint(*page, clip, brush, origin, mix));
}
BOOL LineTo(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2,
            RECTL* bounds, MIX mix) {
  VQ_HOST_DRAW(
      surface, "DrvLineTo",
      ClippedReach(clip, bounds != nullptr ? *bounds
                                           : RECTL{std::min(x1, x2) - 1, std::min(y1, y2) - 1,
                                                   std::max(x1, x2) + 2, std::max(y1, y2) + 2}),
      render::LineTo(*page, clip, brush, x1, y1, x2, y2, bounds, mix));
}

// The page and document functions write the printer description's command sequences with the
// commands of the options the job selected, in the description's order.
void RunJobStart(HostDevice* device) {
  const auto& description = device->job().description;
  device->RunCommands(
      CommandsAt(description, description.commands.jobStart, CommandSection::JobSetup,
                 {CommandSection::JobSetup, CommandSection::DocSetup}, device->publicDevmode()));
}
// The document set-up commands of the description for the device's devmode (the commands of
// the DocSetup section, the paper's and orientation's among them), as a document started again
// on a reset device context sends them.
void RunDocumentSetup(HostDevice* device) {
  const auto& description = device->job().description;
  device->RunCommands(CommandsAt(description, description.commands.jobStart,
                                 CommandSection::JobSetup, {CommandSection::DocSetup},
                                 device->publicDevmode()));
}

// Which side of its sheet the page starting goes on, from the duplex binding the stream has
// given the printer: every second page of a duplex job is a back.
int PageSide(HostDevice* device) {
  const int binding = PrinterStateNow(device).duplex;
  if (device->pageNumber % 2 != 0) return kFrontSide;
  return binding == 1 ? kLongEdgeBack : binding == 2 ? kShortEdgeBack : kFrontSide;
}

void RunPageStart(HostDevice* device) {
  const auto& description = device->job().description;
  device->RunCommands(CommandsAt(description, description.commands.pageStart,
                                 CommandSection::PageSetup, {CommandSection::PageSetup},
                                 device->publicDevmode(), PageSide(device)));
}
void RunPageEnd(HostDevice* device) {
  const auto& description = device->job().description;
  device->RunCommands(CommandsAt(description, description.commands.pageEnd,
                                 CommandSection::PageFinish, {CommandSection::PageFinish},
                                 device->publicDevmode()));
}
void RunJobEnd(HostDevice* device) {
  const auto& description = device->job().description;
  device->RunCommands(
      CommandsAt(description, description.commands.jobEnd, CommandSection::JobFinish,
                 {CommandSection::DocFinish, CommandSection::JobFinish}, device->publicDevmode()));
}

BOOL StartPage(SURFOBJ* surface) {
  HostDevice* device = Traced(surface, "DrvStartPage");
  if (device == nullptr) return FALSE;
  RunPageStart(device);
  return StartRender(device) ? TRUE : FALSE;
}
// What the page drew goes out before the page's end commands.
void EndRender(HostDevice* device) {
  auto found = Renders().find(device);
  if (found == Renders().end()) return;
  SendDrawn(device, found->second);
  if (found->second.surface != nullptr) SpareSurfaces()[device] = std::move(found->second.surface);
  Renders().erase(found);
}
BOOL SendPage(SURFOBJ* surface) {
  HostDevice* device = Traced(surface, "DrvSendPage");
  if (device == nullptr) return FALSE;
  EndRender(device);
  RunPageEnd(device);
  return TRUE;
}
ULONG Escape(SURFOBJ* surface, ULONG, ULONG, PVOID, ULONG, PVOID) {
  Traced(surface, "DrvEscape");
  return 0;  // the host supports no escape of its own
}
BOOL StartDoc(SURFOBJ* surface, LPWSTR, DWORD) {
  HostDevice* device = Traced(surface, "DrvStartDoc");
  if (device == nullptr) return FALSE;
  // The document starting again after a reset of the device context sends the new paper's
  // document set-up; the job's start went out once.
  if (device->documentStarted) {
    RunDocumentSetup(device);
  } else {
    RunJobStart(device);
    device->documentStarted = true;
  }
  return TRUE;
}
BOOL EndDoc(SURFOBJ* surface, FLONG) {
  HostDevice* device = Traced(surface, "DrvEndDoc");
  if (device == nullptr) return FALSE;
  Renders().erase(device);
  SpareSurfaces().erase(device);
  // Every font the job downloaded leaves the printer with it.
  if (auto found = Downloads().find(device); found != Downloads().end()) {
    const std::string deletes = found->second.DeleteAll();
    device->spool().Append(SpoolRoute::Host, deletes.data(), deletes.size());
    Downloads().erase(found);
  }
  RunJobEnd(device);
  return TRUE;
}
BOOL StartBanding(SURFOBJ* surface, POINTL* origin) {
  HostDevice* device = Traced(surface, "DrvStartBanding");
  if (device == nullptr || origin == nullptr) return FALSE;
  device->bandsDone = 0;
  RunPageStart(device);
  *origin = {0, 0};
  return StartRender(device) ? TRUE : FALSE;
}
// Bands are horizontal strips of equal height; after the last one the page ends and the origin
// reads (-1, -1).
BOOL NextBand(SURFOBJ* surface, POINTL* origin) {
  HostDevice* device = Traced(surface, "DrvNextBand");
  if (device == nullptr || origin == nullptr) return FALSE;
  const int bands = device->bandsPerPage > 0 ? device->bandsPerPage : 1;
  if (++device->bandsDone >= bands) {
    EndRender(device);
    RunPageEnd(device);
    *origin = {-1, -1};
    return TRUE;
  }
  if (auto found = Renders().find(device); found != Renders().end()) {
    found->second.band = device->bandsDone;
    if (found->second.surface) {
      SendDrawn(device, found->second);
      found->second.surface->StartBand(device->bandsDone);
    }
  }
  // The band starts where the host's page surface starts it.
  *origin = {0, render::BandRows(device->surface()->sizlBitmap.cy, bands) * device->bandsDone};
  return TRUE;
}

// The cast drops the function's signature, so the compiler cannot notice an index paired with the
// wrong function. The signature has to be the one the DDI defines for that index.
template <typename F>
DRVFN Entry(ULONG index, F function) {
  return {index, reinterpret_cast<PFN>(function)};
}

}  // namespace

std::vector<DRVFN> HostFunctionTable() {
  return {
      Entry(INDEX_DrvRealizeBrush, RealizeBrush),
      Entry(INDEX_DrvDitherColor, DitherColor),
      Entry(INDEX_DrvStrokePath, StrokePath),
      Entry(INDEX_DrvFillPath, FillPath),
      Entry(INDEX_DrvStrokeAndFillPath, StrokeAndFillPath),
      Entry(INDEX_DrvPaint, Paint),
      Entry(INDEX_DrvBitBlt, BitBlt),
      Entry(INDEX_DrvCopyBits, CopyBits),
      Entry(INDEX_DrvStretchBlt, StretchBlt),
      Entry(INDEX_DrvTextOut, TextOut),
      Entry(INDEX_DrvEscape, Escape),
      Entry(INDEX_DrvLineTo, LineTo),
      Entry(INDEX_DrvSendPage, SendPage),
      Entry(INDEX_DrvStartPage, StartPage),
      Entry(INDEX_DrvEndDoc, EndDoc),
      Entry(INDEX_DrvStartDoc, StartDoc),
      Entry(INDEX_DrvStartBanding, StartBanding),
      Entry(INDEX_DrvNextBand, NextBand),
      Entry(INDEX_DrvGradientFill, GradientFill),
      Entry(INDEX_DrvStretchBltROP, StretchBltROP),
      Entry(INDEX_DrvPlgBlt, PlgBlt),
      Entry(INDEX_DrvAlphaBlend, AlphaBlend),
      Entry(INDEX_DrvTransparentBlt, TransparentBlt),
  };
}

// Applies to the pages of all devices and stays in force until the next call.
void SetPageImages(render::PageImages* images) { PageImagesWanted() = images; }

BOOL DrawHostText(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                  RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                  MIX mix) {
  return HostTextCall(surface, nullptr, true, text, font, clip, extra, opaque, foreground,
                      opaqueBrush, brushOrigin, mix);
}

PFN HostFunction(ULONG index) {
  // Built on the first call and kept, so later lookups just search it.
  static const std::vector<DRVFN> table = HostFunctionTable();
  for (const auto& entry : table) {
    if (entry.iFunc == index) return entry.pfn;
  }
  return nullptr;
}

#undef VQ_HOST_DRAW

void BeforePluginOutput(HostDevice* device) {
  const auto found = Renders().find(device);
  if (found != Renders().end() && !found->second.heldBoxes.empty())
    SendDrawn(device, found->second, true);
}

void ForgetRender(const HostDevice* device) {
  Renders().erase(device);
  SpareSurfaces().erase(device);
  Downloads().erase(device);
}

}  // namespace vq::host
