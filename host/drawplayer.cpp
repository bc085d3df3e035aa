#include "drawplayer.h"

#include <optional>
#include <vector>

#include "ddi/builders.h"
#include "ddi/driverfns.h"
#include "gdi/textobjects.h"
#include "hostfunctions.h"

namespace vq::host {
namespace {

RECTL SurfaceBounds(const SURFOBJ* surface) {
  return RECTL{0, 0, surface->sizlBitmap.cx, surface->sizlBitmap.cy};
}

}  // namespace

// The objects of one call, freed together when the call is over.
class DrawPlayer::CallObjects {
 public:
  explicit CallObjects(SURFOBJ* surface) : bounds_(SurfaceBounds(surface)) {}

  PATHOBJ* PathOf(const PathSpec& spec) {
    paths_.push_back(MakePath(spec.records));
    return Need(paths_.back().get(), "path");
  }

  CLIPOBJ* ClipOf(const ClipSpec& spec) {
    Clip clip;
    switch (spec.kind) {
      case ClipSpec::Kind::None:
        return nullptr;
      case ClipSpec::Kind::Trivial:
        clip = MakeTrivialClip(bounds_);
        break;
      case ClipSpec::Kind::Rect:
        clip = MakeRectClip(spec.rect);
        break;
      case ClipSpec::Kind::Region:
        clip = MakeRegionClip(spec.rects);
        break;
      case ClipSpec::Kind::Path: {
        Path outline = MakePath(spec.path.records);
        Need(outline.get(), "clip path");
        clip = MakePathClip(
            outline, spec.fillMode == FP_WINDINGMODE ? FillRule::Winding : FillRule::Alternate,
            bounds_);
        break;
      }
    }
    clips_.push_back(std::move(clip));
    return Need(clips_.back().get(), "clip");
  }

  SURFOBJ* BitmapOf(const ImageSpec& image) {
    bitmaps_.push_back(SurfaceOf(image));
    return Need(bitmaps_.back().get(), "bitmap");
  }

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
        if (source == nullptr) return nullptr;
        xlate = MakeXlateForBitmap(source);
        break;
    }
    xlates_.push_back(std::move(xlate));
    return Need(xlates_.back().get(), "colour translation");
  }

  XFORMOBJ* TransformOf(const std::optional<TransformSpec>& spec) {
    if (!spec) return nullptr;
    transforms_.push_back(MakeTransform(
        XFORML{spec->eM11, spec->eM12, spec->eM21, spec->eM22, spec->eDx, spec->eDy}));
    return Need(transforms_.back().get(), "transform");
  }

  LINEATTRS* LineOf(const LineSpec& spec) {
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
    std::vector<std::vector<BYTE>> rows(static_cast<size_t>(image.height));
    const size_t stride = static_cast<size_t>(image.stride);
    for (LONG y = 0; y < image.height; ++y) {
      const LONG stored = image.bottomUp ? image.height - 1 - y : y;
      const auto begin = image.bits.begin() + static_cast<std::ptrdiff_t>(stored * stride);
      rows[static_cast<size_t>(y)].assign(begin, begin + static_cast<std::ptrdiff_t>(stride));
    }
    return MakeBitmap(image.width, image.height, image.format, rows, image.bottomUp, image.palette);
  }

  template <typename T>
  static T* Need(T* object, const char* what) {
    if (object == nullptr) throw DrawCallError(std::string("the engine refused the ") + what);
    return object;
  }

  RECTL bounds_;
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
  return "Draw";
}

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
    case DrawCall::Kind::TextOut:
    case DrawCall::Kind::TextOutAsBitmap:
      return INDEX_DrvTextOut;
  }
  return 0;
}

void DrawPlayer::Play(const DrawCall& call) {
  const size_t before = LiveEngineObjectCount();
  const BOOL result = Dispatch(call);
  trace_.Add(std::string(Name(call.kind)) + " result " + std::to_string(result));
  // A call the plug-in refused, GDI renders another way; here the host draws it itself, so
  // that nothing of the page is lost.
  const ULONG index = HookIndex(call.kind);
  const bool pluginRefused =
      call.kind == DrawCall::Kind::TextOutAsBitmap || hooks_(index) != HostFunction(index);
  if (!result && pluginRefused) {
    hostOnly_ = true;
    const BOOL again = Dispatch(call);
    hostOnly_ = false;
    trace_.Add(std::string(Name(call.kind)) + " drawn by the host result " + std::to_string(again));
  }
  // What the engine made for the call is gone by now; what is left the driver made and did not
  // free.
  const size_t after = LiveEngineObjectCount();
  if (after > before)
    trace_.Add("engine objects left after the call: " + std::to_string(after - before));
}

BOOL DrawPlayer::PlayText(const DrawCall& call, CallObjects& objects, CLIPOBJ* clip) {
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
  const auto text = TextObjects::Make(call.text, font, placement);
  if (text == nullptr) {
    throw DrawCallError("the font \"" + call.font.face + "\" cannot draw the text (error " +
                        std::to_string(GetLastError()) + ")");
  }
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

BOOL DrawPlayer::Dispatch(const DrawCall& call) {
  CallObjects objects(surface_);
  CLIPOBJ* clip = objects.ClipOf(call.clip);
  POINTL brushOrigin = call.brushOrigin;
  SURFOBJ* source = call.source ? objects.BitmapOf(*call.source) : nullptr;
  SURFOBJ* mask = call.mask ? objects.BitmapOf(*call.mask) : nullptr;
  RECTL target = call.target;
  RECTL sourceRect = call.sourceRect;
  POINTL sourcePoint = call.sourcePoint;
  POINTL maskPoint = call.maskPoint;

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
      return PlayText(call, objects, clip);
  }
  return FALSE;
}

}  // namespace vq::host
