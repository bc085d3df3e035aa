#include "drawplayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ddi/builders.h"
#include "ddi/driverfns.h"
#include "gdi/textobjects.h"
#include "hostfunctions.h"
#include "render/PageSurface.h"
#include "win32/text.h"

namespace vq::host {
namespace {

using render::Intersect;
using render::IsEmpty;
using render::Union;

// The rectangle is half open: a surface 100 wide and 50 high gives {0, 0, 100, 50}, whose last
// pixel is (99, 49).
RECTL SurfaceBounds(const SURFOBJ* surface) {
  return RECTL{0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy};
}

bool Inside(const RECTL& inner, const RECTL& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RECTL Ordered(const RECTL& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

LONG Narrow(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<LONG>(
      std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

RECTL Grow(const RECTL& r, LONG by) {
  const auto add = [](LONG v, LONG d) { return Narrow(static_cast<double>(v) + d); };
  return {add(r.left, -by), add(r.top, -by), add(r.right, by), add(r.bottom, by)};
}

// The pixels fixed-point points can touch: from the pixel of the smallest to the one past the
// largest. Empty without points.
class FixBox {
 public:
  void Add(double x, double y) {
    if (!any_) {
      minX_ = maxX_ = x;
      minY_ = maxY_ = y;
      any_ = true;
      return;
    }
    minX_ = std::min(minX_, x);
    maxX_ = std::max(maxX_, x);
    minY_ = std::min(minY_, y);
    maxY_ = std::max(maxY_, y);
  }
  void AddFix(POINTFIX p) { Add(p.x / 16.0, p.y / 16.0); }
  bool any() const { return any_; }
  RECTL Box() const {
    if (!any_) return {0, 0, 0, 0};
    return {Narrow(std::floor(minX_)), Narrow(std::floor(minY_)), Narrow(std::floor(maxX_) + 1),
            Narrow(std::floor(maxY_) + 1)};
  }

 private:
  bool any_ = false;
  double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

// How far a stroke can reach beyond its path: half the line's width on the device, grown for
// miter joins and square caps, and a pixel for the rounding.
LONG StrokeReach(const DrawCall& call) {
  const LineSpec& line = call.line;
  double reach = std::max<double>(line.elWidth.l, 1);
  if ((line.fl & LA_GEOMETRIC) != 0) {
    double scale = 1;
    if (call.transform) {
      const TransformSpec& m = *call.transform;
      scale =
          std::max(std::fabs(m.eM11) + std::fabs(m.eM21), std::fabs(m.eM12) + std::fabs(m.eM22));
    }
    const double miter = line.iJoin == JOIN_MITER && std::isfinite(line.eMiterLimit)
                             ? std::max<double>(line.eMiterLimit, 1.5)
                             : 1.5;
    reach = std::fabs(static_cast<double>(line.elWidth.e)) * scale / 2 * miter;
  }
  if (!std::isfinite(reach)) reach = INT32_MAX / 4;
  return Narrow(std::ceil(std::min<double>(reach, INT32_MAX / 4))) + 2;
}

// One axis of a stretch from the source span [s0, s1) onto [d0, d1) (d1 < d0 mirrors it),
// kept to [low, high). The source pixels that lie wholly outside are cut, and the destination
// with them by what they covered, so that every kept pixel lands where the whole stretch puts
// it; a pixel partly inside stays whole, for the clip to cut. (Cutting the destination to the
// kept part, with the source rounded to whole pixels, stretches what is left over the cut: a
// two-pixel picture over a page moved its middle by a sixth of an inch.) Only a stretch so
// large that one source pixel covers more than kMaxExactSpan destination pixels has its
// destination cut to the kept part, the source to the nearest whole pixels, so that no
// coordinate reaches far off the surface. False when nothing is left. A reversed source span
// is left to the clip.
constexpr double kMaxExactSpan = 1 << 20;

bool TrimStretchAxis(LONG low, LONG high, LONG& d0, LONG& d1, LONG& s0, LONG& s1) {
  if (s1 <= s0 || d0 == d1) return true;
  const bool mirrored = d1 < d0;
  const std::int64_t a = std::min(d0, d1), b = std::max(d0, d1);
  if (a >= high || b <= low) return false;
  if (a >= low && b <= high) return true;
  const std::int64_t keptLow = std::max<std::int64_t>(a, low);
  const std::int64_t keptHigh = std::min<std::int64_t>(b, high);
  // Source pixels per destination pixel and back; the spans are below 2^33, so doubles hold
  // them.
  const std::int64_t count = std::int64_t{s1} - s0;
  const double ratio = static_cast<double>(count) / static_cast<double>(b - a);
  const double span = static_cast<double>(b - a) / static_cast<double>(count);
  // The destination pixels cut at the end where the source starts, and at the other end.
  std::int64_t cutStart = keptLow - a, cutEnd = b - keptHigh;
  if (mirrored) std::swap(cutStart, cutEnd);
  if (span <= kMaxExactSpan) {
    std::int64_t dropStart =
        static_cast<std::int64_t>(std::floor(static_cast<double>(cutStart) * ratio));
    std::int64_t dropEnd =
        static_cast<std::int64_t>(std::floor(static_cast<double>(cutEnd) * ratio));
    dropStart = std::clamp<std::int64_t>(dropStart, 0, count - 1);
    dropEnd = std::clamp<std::int64_t>(dropEnd, 0, count - 1 - dropStart);
    // Where the kept pixels begin and end on the destination, from its end where the source
    // starts and from the other.
    const std::int64_t fromStart = std::llround(static_cast<double>(dropStart) * span);
    const std::int64_t fromEnd = std::llround(static_cast<double>(dropEnd) * span);
    s0 = static_cast<LONG>(s0 + dropStart);
    s1 = static_cast<LONG>(s1 - dropEnd);
    const std::int64_t newLow = mirrored ? a + fromEnd : a + fromStart;
    const std::int64_t newHigh = mirrored ? b - fromStart : b - fromEnd;
    d0 = static_cast<LONG>(mirrored ? newHigh : newLow);
    d1 = static_cast<LONG>(mirrored ? newLow : newHigh);
    return newLow < newHigh;
  }
  std::int64_t first = s0 + std::llround(static_cast<double>(cutStart) * ratio);
  std::int64_t last = s1 - std::llround(static_cast<double>(cutEnd) * ratio);
  if (last <= first) {
    // Less than a source pixel shows: the one under the middle of what is kept.
    const double middle = (static_cast<double>(cutStart) + (keptHigh - keptLow) / 2.0) * ratio;
    first =
        std::clamp<std::int64_t>(s0 + static_cast<std::int64_t>(middle), s0, std::int64_t{s1} - 1);
    last = first + 1;
  }
  s0 = static_cast<LONG>(first);
  s1 = static_cast<LONG>(last);
  d0 = static_cast<LONG>(mirrored ? keptHigh : keptLow);
  d1 = static_cast<LONG>(mirrored ? keptLow : keptHigh);
  return true;
}

}  // namespace

// Where a call lands in the area: the rectangle it can touch, and its transfer geometry once
// cut to the area (and its text objects, which that rectangle needs).
struct DrawPlayer::Placement {
  RECTL reach{};  // touches the area
  RECTL target{};
  RECTL sourceRect{};
  POINTL sourcePoint{};
  POINTL maskPoint{};
  std::unique_ptr<TextObjects> text;
};

// The objects of one call, freed together when the call is over.
class DrawPlayer::CallObjects {
 public:
  explicit CallObjects(const RECTL& area) : area_(area) {}

  // The handle is stored first and the bare pointer taken from it, so the path lives as long as
  // this CallObjects. A caller must neither free the pointer nor keep it past the call. The other
  // builders that fill a vector work the same way.
  PATHOBJ* PathOf(const PathSpec& spec) {
    paths_.push_back(MakePath(spec.records));
    return Need(paths_.back().get(), "path");
  }

  // The call's clip cut to the area, for a call that can touch `reach` (inside the area): no
  // clip object or a trivial one while the call lies inside the area, else the area's
  // rectangle. nullopt when nothing of the call is left.
  std::optional<CLIPOBJ*> ClipOf(const ClipSpec& spec, const RECTL& reach) {
    const bool inside = Inside(reach, area_);
    Clip clip;
    switch (spec.kind) {
      case ClipSpec::Kind::None:
        if (inside) return nullptr;
        clip = MakeRectClip(area_);
        break;
      case ClipSpec::Kind::Trivial:
        clip = inside ? MakeTrivialClip(area_) : MakeRectClip(area_);
        break;
      case ClipSpec::Kind::Rect: {
        const RECTL kept = Intersect(spec.rect, area_);
        if (IsEmpty(kept)) return std::nullopt;
        clip = MakeRectClip(kept);
        break;
      }
      case ClipSpec::Kind::Region: {
        std::vector<RECTL> kept;
        for (const RECTL& rect : spec.rects) {
          const RECTL part = Intersect(rect, area_);
          if (!IsEmpty(part)) kept.push_back(part);
        }
        if (kept.empty()) return std::nullopt;
        clip = MakeRegionClip(kept);
        break;
      }
      case ClipSpec::Kind::Path: {
        Path outline = MakePath(spec.path->records);
        Need(outline.get(), "clip path");
        clip = MakePathClip(
            outline, spec.fillMode == FP_WINDINGMODE ? FillRule::Winding : FillRule::Alternate,
            area_);
        break;
      }
    }
    clips_.push_back(std::move(clip));
    CLIPOBJ* made = Need(clips_.back().get(), "clip");
    if (IsEmpty(Intersect(made->rclBounds, reach))) return std::nullopt;
    return made;
  }

  SURFOBJ* BitmapOf(const ImageSpec& image) {
    bitmaps_.push_back(SurfaceOf(image));
    return Need(bitmaps_.back().get(), "bitmap");
  }

  // StrokeAndFillPath and the text calls come here twice for one call. The first pointer must stay
  // valid when brushes_ grows, so moving a Brush has to leave the object it holds where it is.
  BRUSHOBJ* BrushOf(const BrushSpec& spec) {
    Brush brush;
    switch (spec.kind) {
      case BrushSpec::Kind::None:
        return nullptr;
      case BrushSpec::Kind::Solid:
        brush = MakeSolidBrush(spec.colour);
        break;
      case BrushSpec::Kind::Hatch:
        brush = MakeHatchBrush(spec.hatch, spec.colour, spec.background);
        break;
      case BrushSpec::Kind::Pattern: {
        // The pattern surface is moved on to the brush builder and does not enter bitmaps_. The
        // check has to come before the move, because `pattern` cannot be relied on to hold the
        // surface afterwards.
        Surface pattern = SurfaceOf(spec.pattern);
        Need(pattern.get(), "pattern bitmap");
        brush = MakePatternBrush(std::move(pattern));
        break;
      }
    }
    brushes_.push_back(std::move(brush));
    return Need(brushes_.back().get(), "brush");
  }

  XLATEOBJ* XlateOf(TranslateKind kind, const SURFOBJ* source) {
    Xlate xlate;
    switch (kind) {
      case TranslateKind::None:
        return nullptr;
      case TranslateKind::Identity:
        xlate = MakeIdentityXlate();
        break;
      case TranslateKind::Auto:
        // Auto derives the translation from the source bitmap, so a BitBlt that has just a brush
        // gets none.
        if (source == nullptr) return nullptr;
        xlate = MakeXlateForBitmap(source);
        break;
    }
    xlates_.push_back(std::move(xlate));
    return Need(xlates_.back().get(), "colour translation");
  }

  XFORMOBJ* TransformOf(const std::optional<TransformSpec>& spec) {
    // No spec gives the hook a null XFORMOBJ. That differs from a default TransformSpec, whose
    // identity matrix does become an object.
    if (!spec) return nullptr;
    transforms_.push_back(MakeTransform(
        XFORML{spec->eM11, spec->eM12, spec->eM21, spec->eM22, spec->eDx, spec->eDy}));
    return Need(transforms_.back().get(), "transform");
  }

  LINEATTRS* LineOf(const LineSpec& spec) {
    // There is one line_ per CallObjects, so a second LineOf would overwrite what the first
    // returned. The style entries are copied into it too, which keeps them alive as long as the
    // attributes.
    line_.attrs = LINEATTRS{};
    line_.attrs.fl = spec.fl;
    line_.attrs.iJoin = spec.iJoin;
    line_.attrs.iEndCap = spec.iEndCap;
    line_.attrs.elWidth = spec.elWidth;
    line_.attrs.eMiterLimit = spec.eMiterLimit;
    line_.attrs.elStyleState = spec.elStyleState;
    line_.style = spec.style;
    return line_.get();
  }

 private:
  // The engine's bitmap of an image, its rows handed over top first.
  static Surface SurfaceOf(const ImageSpec& image) {
    // Height and stride must not be negative, and `bits` must hold height * stride bytes: the rows
    // are cut out by offset without a bounds check.
    std::vector<std::vector<BYTE>> rows(static_cast<size_t>(image.height));
    const size_t stride = static_cast<size_t>(image.stride);
    for (LONG y = 0; y < image.height; ++y) {
      // With three rows stored bottom up, y = 0 reads stored row 2 and y = 2 reads stored row 0.
      // MakeBitmap still gets the bottomUp flag, so the order of `rows` does not depend on the
      // layout asked for.
      const LONG stored = image.bottomUp ? image.height - 1 - y : y;
      const auto begin = image.bits.begin() + static_cast<std::ptrdiff_t>(stored * stride);
      rows[static_cast<size_t>(y)].assign(begin, begin + static_cast<std::ptrdiff_t>(stride));
    }
    return MakeBitmap(image.width, image.height, image.format, rows, image.bottomUp, image.palette);
  }

  template <typename T>
  static T* Need(T* object, const char* what) {
    // The exception leaves through Dispatch, and unwinding destroys the CallObjects with whatever
    // was built so far. The drawing function has not been entered by then.
    if (object == nullptr) throw DrawCallError(std::string("the engine refused the ") + what);
    return object;
  }

  RECTL area_;
  std::vector<Path> paths_;
  std::vector<Clip> clips_;
  std::vector<Brush> brushes_;
  std::vector<Xlate> xlates_;
  std::vector<Transform> transforms_;
  std::vector<Surface> bitmaps_;
  LineAttributes line_;
};

const char* DrawPlayer::Name(DrawCall::Kind kind) {
  switch (kind) {
    case DrawCall::Kind::StrokePath:
      return "StrokePath";
    case DrawCall::Kind::FillPath:
      return "FillPath";
    case DrawCall::Kind::StrokeAndFillPath:
      return "StrokeAndFillPath";
    case DrawCall::Kind::Paint:
      return "Paint";
    case DrawCall::Kind::LineTo:
      return "LineTo";
    case DrawCall::Kind::BitBlt:
      return "BitBlt";
    case DrawCall::Kind::CopyBits:
      return "CopyBits";
    case DrawCall::Kind::StretchBlt:
      return "StretchBlt";
    case DrawCall::Kind::StretchBltROP:
      return "StretchBltROP";
    case DrawCall::Kind::PlgBlt:
      return "PlgBlt";
    case DrawCall::Kind::TransparentBlt:
      return "TransparentBlt";
    case DrawCall::Kind::AlphaBlend:
      return "AlphaBlend";
    case DrawCall::Kind::GradientFill:
      return "GradientFill";
    case DrawCall::Kind::TextOut:
      return "TextOut";
    case DrawCall::Kind::TextOutAsBitmap:
      return "TextOutAsBitmap";
  }
  // Reached only by a value outside the enumeration, since each kind returns above. A new kind
  // needs an entry here, in HookIndex and in Dispatch.
  return "Draw";
}

// Defined here so that the Hook template in the header can reach HostFunction without the header
// including its declaration.
PFN DrawPlayer::HostFunctionOf(ULONG index) { return HostFunction(index); }

ULONG DrawPlayer::HookIndex(DrawCall::Kind kind) {
  switch (kind) {
    case DrawCall::Kind::StrokePath:
      return INDEX_DrvStrokePath;
    case DrawCall::Kind::FillPath:
      return INDEX_DrvFillPath;
    case DrawCall::Kind::StrokeAndFillPath:
      return INDEX_DrvStrokeAndFillPath;
    case DrawCall::Kind::Paint:
      return INDEX_DrvPaint;
    case DrawCall::Kind::LineTo:
      return INDEX_DrvLineTo;
    case DrawCall::Kind::BitBlt:
      return INDEX_DrvBitBlt;
    case DrawCall::Kind::CopyBits:
      return INDEX_DrvCopyBits;
    case DrawCall::Kind::StretchBlt:
      return INDEX_DrvStretchBlt;
    case DrawCall::Kind::StretchBltROP:
      return INDEX_DrvStretchBltROP;
    case DrawCall::Kind::PlgBlt:
      return INDEX_DrvPlgBlt;
    case DrawCall::Kind::TransparentBlt:
      return INDEX_DrvTransparentBlt;
    case DrawCall::Kind::AlphaBlend:
      return INDEX_DrvAlphaBlend;
    case DrawCall::Kind::GradientFill:
      return INDEX_DrvGradientFill;
    // Bitmap text has no index of its own. Sharing TextOut's lets the host's text function draw it
    // after a refusal.
    case DrawCall::Kind::TextOut:
    case DrawCall::Kind::TextOutAsBitmap:
      return INDEX_DrvTextOut;
  }
  return 0;
}

void DrawPlayer::Play(const DrawCall& call) {
  const size_t before = LiveEngineObjectCount();
  const std::optional<BOOL> result = Dispatch(call);
  if (!result) {
    trace_.Add(std::string(Name(call.kind)) + " not made: nothing of it lies on the " + area_.name);
    return;
  }
  trace_.Add(std::string(Name(call.kind)) + " result " + std::to_string(*result));
  // A call the plug-in refused, GDI renders another way; here the host draws it itself, so
  // that nothing of the page is lost.
  const ULONG index = HookIndex(call.kind);
  const bool pluginRefused =
      call.kind == DrawCall::Kind::TextOutAsBitmap || hooks_(index) != HostFunction(index);
  if (!*result && pluginRefused) {
    hostOnly_ = true;
    const BOOL again = Dispatch(call).value_or(TRUE);
    hostOnly_ = false;
    trace_.Add(std::string(Name(call.kind)) + " drawn by the host result " + std::to_string(again));
  }
  // What the engine made for the call is gone by now; what is left the driver made and did not
  // free.
  const size_t after = LiveEngineObjectCount();
  if (after > before)
    trace_.Add("engine objects left after the call: " + std::to_string(after - before));
}

std::optional<DrawPlayer::Placement> DrawPlayer::Place(const DrawCall& call) const {
  Placement placed;
  placed.target = call.target;
  placed.sourceRect = call.sourceRect;
  placed.sourcePoint = call.sourcePoint;
  placed.maskPoint = call.maskPoint;
  const RECTL& area = area_.rect;
  // An unscaled transfer is cut to the area, its source and mask moving with the target's
  // corner; a target that is not well ordered is left to the clip.
  const auto cutUnscaled = [&] {
    const RECTL& t = placed.target;
    if (IsEmpty(t) || Inside(t, area)) return true;
    const RECTL kept = Intersect(t, area);
    if (IsEmpty(kept)) return false;
    const double dx = static_cast<double>(kept.left) - t.left;
    const double dy = static_cast<double>(kept.top) - t.top;
    const auto moved = [&](const POINTL& p) { return POINTL{Narrow(p.x + dx), Narrow(p.y + dy)}; };
    placed.sourcePoint = moved(placed.sourcePoint);
    placed.maskPoint = moved(placed.maskPoint);
    placed.target = kept;
    return true;
  };
  // A scaled one is cut to the surface only: inside the surface the clip cuts it to a band, so
  // that the picture does not move between bands by a rounding.
  const auto cutScaled = [&] {
    const RECTL surface = SurfaceBounds(surface_);
    RECTL& t = placed.target;
    RECTL& s = placed.sourceRect;
    const LONG left = s.left, top = s.top;
    if (!TrimStretchAxis(surface.left, surface.right, t.left, t.right, s.left, s.right) ||
        !TrimStretchAxis(surface.top, surface.bottom, t.top, t.bottom, s.top, s.bottom)) {
      return false;
    }
    placed.maskPoint = {Narrow(static_cast<double>(placed.maskPoint.x) + s.left - left),
                        Narrow(static_cast<double>(placed.maskPoint.y) + s.top - top)};
    return true;
  };

  std::optional<RECTL> reach;  // unknown: the whole area
  switch (call.kind) {
    case DrawCall::Kind::StrokePath:
    case DrawCall::Kind::StrokeAndFillPath:
    case DrawCall::Kind::FillPath: {
      FixBox box;
      for (const PathRecord& record : call.path.records) {
        for (const POINTFIX& point : record.points) box.AddFix(point);
      }
      if (!box.any()) break;
      reach =
          call.kind == DrawCall::Kind::FillPath ? box.Box() : Grow(box.Box(), StrokeReach(call));
      break;
    }
    case DrawCall::Kind::Paint:
      break;  // the clip is what it paints
    case DrawCall::Kind::LineTo:
      reach = RECTL{std::min(call.from.x, call.to.x), std::min(call.from.y, call.to.y),
                    Narrow(static_cast<double>(std::max(call.from.x, call.to.x)) + 1),
                    Narrow(static_cast<double>(std::max(call.from.y, call.to.y)) + 1)};
      break;
    case DrawCall::Kind::BitBlt:
    case DrawCall::Kind::CopyBits:
      if (!cutUnscaled()) return std::nullopt;
      reach = Ordered(placed.target);
      break;
    case DrawCall::Kind::StretchBlt:
    case DrawCall::Kind::StretchBltROP:
    case DrawCall::Kind::TransparentBlt:
    case DrawCall::Kind::AlphaBlend:
      if (!cutScaled()) return std::nullopt;
      reach = Ordered(placed.target);
      break;
    case DrawCall::Kind::PlgBlt: {
      FixBox box;
      for (const POINTFIX& point : call.points) box.AddFix(point);
      // The fourth corner of the parallelogram.
      box.Add((static_cast<double>(call.points[1].x) + call.points[2].x - call.points[0].x) / 16.0,
              (static_cast<double>(call.points[1].y) + call.points[2].y - call.points[0].y) / 16.0);
      reach = box.Box();
      break;
    }
    case DrawCall::Kind::GradientFill: {
      if (call.vertices.empty()) break;
      FixBox box;
      for (const TRIVERTEX& vertex : call.vertices) box.Add(vertex.x, vertex.y);
      reach = box.Box();
      break;
    }
    case DrawCall::Kind::TextOut:
    case DrawCall::Kind::TextOutAsBitmap: {
      placed.text = MakeText(call);
      RECTL box = placed.text->strobj()->rclBkGround;
      // A glyph may reach out of its cell (an italic's overhang) by part of the font's height.
      box = Grow(box, Narrow(std::fabs(static_cast<double>(call.font.height)) / 2) + 2);
      if (call.opaqueRect) box = Union(box, Ordered(*call.opaqueRect));
      for (const RECTL& rect : call.extraRects) box = Union(box, Ordered(rect));
      reach = box;
      break;
    }
  }
  placed.reach = reach.value_or(area);
  if (IsEmpty(Intersect(placed.reach, area))) return std::nullopt;
  return placed;
}

std::unique_ptr<TextObjects> DrawPlayer::MakeText(const DrawCall& call) const {
  FontDescription font;
  font.face = call.font.face;
  font.height = call.font.height;
  font.weight = call.font.weight;
  font.italic = call.font.italic;
  font.escapement = call.font.escapement;
  TextPlacement placement;
  if (call.origin) placement.origin = *call.origin;
  placement.positions = call.positions;
  placement.resolution = resolution_;
  placement.glyphIndices = call.glyphIndices;
  placement.characters = call.characters;
  auto text = TextObjects::Make(call.text, font, placement);
  if (text == nullptr) {
    throw DrawCallError("the font \"" + call.font.face + "\" cannot draw the text (error " +
                        std::to_string(GetLastError()) + ")");
  }
  // A face the machine does not have is drawn in the one its font services match to it.
  FontObjectFacts facts;
  if (!call.font.face.empty() && QueryFontObject(text->fontobj(), &facts)) {
    const std::string used = Utf16ToUtf8(facts.faceName);
    const auto lower = [](std::string name) {
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return name;
    };
    if (lower(used) != lower(call.font.face)) {
      trace_.Warn("the font face \"" + call.font.face + "\" is not on this machine; \"" + used +
                  "\" prints in its place");
    }
  }
  return text;
}

BOOL DrawPlayer::PlayText(const DrawCall& call, const Placement& placed, CallObjects& objects,
                          CLIPOBJ* clip) {
  TextObjects* text = placed.text.get();
  // The extra rectangles end with an empty one, as GDI hands them over.
  std::vector<RECTL> extra = call.extraRects;
  if (!extra.empty()) extra.push_back(RECTL{0, 0, 0, 0});
  std::optional<RECTL> opaque = call.opaqueRect;
  BRUSHOBJ* foreground = objects.BrushOf(call.foreground);
  BRUSHOBJ* opaqueBrush = objects.BrushOf(call.opaqueBrush);
  POINTL origin = call.brushOrigin;
  RECTL* extraRects = extra.empty() ? nullptr : extra.data();
  RECTL* opaqueRect = opaque ? &*opaque : nullptr;
  if (call.kind == DrawCall::Kind::TextOutAsBitmap && !hostOnly_) {
    const HRESULT hr =
        plugin_->TextOutAsBitmap(surface_, text->strobj(), text->fontobj(), clip, extraRects,
                                 opaqueRect, foreground, opaqueBrush, &origin, call.mix);
    return SUCCEEDED(hr);
  }
  return Hook<PFN_DrvTextOut>(INDEX_DrvTextOut)(surface_, text->strobj(), text->fontobj(), clip,
                                                extraRects, opaqueRect, foreground, opaqueBrush,
                                                &origin, call.mix);
}

std::optional<BOOL> DrawPlayer::Dispatch(const DrawCall& call) {
  const std::optional<Placement> placed = Place(call);
  if (!placed) return std::nullopt;
  CallObjects objects(area_.rect);
  const std::optional<CLIPOBJ*> clipped = objects.ClipOf(call.clip, placed->reach);
  if (!clipped) return std::nullopt;
  CLIPOBJ* clip = *clipped;
  POINTL brushOrigin = call.brushOrigin;
  SURFOBJ* source = call.source ? objects.BitmapOf(*call.source) : nullptr;
  SURFOBJ* mask = call.mask ? objects.BitmapOf(*call.mask) : nullptr;
  RECTL target = placed->target;
  RECTL sourceRect = placed->sourceRect;
  POINTL sourcePoint = placed->sourcePoint;
  POINTL maskPoint = placed->maskPoint;

  switch (call.kind) {
    case DrawCall::Kind::StrokePath:
      return Hook<PFN_DrvStrokePath>(INDEX_DrvStrokePath)(
          surface_, objects.PathOf(call.path), clip, objects.TransformOf(call.transform),
          objects.BrushOf(call.brush), &brushOrigin, objects.LineOf(call.line), call.mix);
    case DrawCall::Kind::FillPath:
      return Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(surface_, objects.PathOf(call.path), clip,
                                                      objects.BrushOf(call.brush), &brushOrigin,
                                                      call.mix, call.fillOptions);
    case DrawCall::Kind::StrokeAndFillPath:
      return Hook<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath)(
          surface_, objects.PathOf(call.path), clip, objects.TransformOf(call.transform),
          objects.BrushOf(call.brush), objects.LineOf(call.line), objects.BrushOf(call.fillBrush),
          &brushOrigin, call.mix, call.fillOptions);
    case DrawCall::Kind::Paint:
      return Hook<PFN_DrvPaint>(INDEX_DrvPaint)(surface_, clip, objects.BrushOf(call.brush),
                                                &brushOrigin, call.mix);
    case DrawCall::Kind::LineTo: {
      RECTL bounds = call.bounds;
      return Hook<PFN_DrvLineTo>(INDEX_DrvLineTo)(surface_, clip, objects.BrushOf(call.brush),
                                                  call.from.x, call.from.y, call.to.x, call.to.y,
                                                  &bounds, call.mix);
    }
    case DrawCall::Kind::BitBlt:
      return Hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(
          surface_, source, mask, clip, objects.XlateOf(call.translate, source), &target,
          source != nullptr ? &sourcePoint : nullptr, mask != nullptr ? &maskPoint : nullptr,
          objects.BrushOf(call.brush), &brushOrigin, call.rop);
    case DrawCall::Kind::CopyBits:
      return Hook<PFN_DrvCopyBits>(INDEX_DrvCopyBits)(
          surface_, source, clip, objects.XlateOf(call.translate, source), &target, &sourcePoint);
    case DrawCall::Kind::StretchBlt:
      return Hook<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt)(
          surface_, source, mask, clip, objects.XlateOf(call.translate, source), nullptr,
          &brushOrigin, &target, &sourceRect, mask != nullptr ? &maskPoint : nullptr,
          call.stretchMode);
    case DrawCall::Kind::StretchBltROP:
      return Hook<PFN_DrvStretchBltROP>(INDEX_DrvStretchBltROP)(
          surface_, source, mask, clip, objects.XlateOf(call.translate, source), nullptr,
          &brushOrigin, &target, &sourceRect, mask != nullptr ? &maskPoint : nullptr,
          call.stretchMode, objects.BrushOf(call.brush), call.rop);
    case DrawCall::Kind::PlgBlt: {
      std::array<POINTFIX, 3> points = call.points;
      return Hook<PFN_DrvPlgBlt>(INDEX_DrvPlgBlt)(
          surface_, source, mask, clip, objects.XlateOf(call.translate, source), nullptr,
          &brushOrigin, points.data(), &sourceRect, mask != nullptr ? &maskPoint : nullptr,
          call.stretchMode);
    }
    case DrawCall::Kind::TransparentBlt:
      return Hook<PFN_DrvTransparentBlt>(INDEX_DrvTransparentBlt)(
          surface_, source, clip, objects.XlateOf(call.translate, source), &target, &sourceRect,
          call.transparentColour, 0);
    case DrawCall::Kind::AlphaBlend: {
      BLENDOBJ blend{call.blend};
      return Hook<PFN_DrvAlphaBlend>(INDEX_DrvAlphaBlend)(surface_, source, clip,
                                                          objects.XlateOf(call.translate, source),
                                                          &target, &sourceRect, &blend);
    }
    case DrawCall::Kind::GradientFill: {
      std::vector<TRIVERTEX> vertices = call.vertices;
      std::vector<ULONG> mesh = call.mesh;
      const ULONG perMesh = call.gradientMode == GRADIENT_FILL_TRIANGLE ? 3 : 2;
      RECTL extents = call.extents;
      XLATEOBJ* xlate = objects.XlateOf(TranslateKind::Identity, nullptr);
      return Hook<PFN_DrvGradientFill>(INDEX_DrvGradientFill)(
          surface_, clip, xlate, vertices.data(), static_cast<ULONG>(vertices.size()), mesh.data(),
          static_cast<ULONG>(mesh.size() / perMesh), &extents, &brushOrigin, call.gradientMode);
    }
    case DrawCall::Kind::TextOut:
    case DrawCall::Kind::TextOutAsBitmap:
      return PlayText(call, *placed, objects, clip);
  }
  return FALSE;
}

}  // namespace vq::host
