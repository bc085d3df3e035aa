// The recorder's clips: the clip stack of paths, rectangles, regions and masks.
#include "Recorder.h"

namespace vq::input::device {

void Recorder::ClipPath(const fz_path* path, bool evenOdd, fz_matrix ctm, fz_rect) {
  PathBuilder builder;
  if (!AppendPath(ctx_, path, ctm, builder)) Warn("a clip path could not be read whole");
  PushPathClip(std::move(builder.spec), evenOdd);
}

// A clip to a stroke's outline is kept as the stroke's bounding box.
void Recorder::ClipStrokePath(const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                              fz_rect) {
  Note("a clip to a stroke's outline is clipped to its bounding box");
  PushRectClip(PixelBox(TryBoundPath(ctx_, path, stroke, ctm)));
}

void Recorder::ClipImageMask(fz_image* image, fz_matrix ctm, fz_rect) {
  std::vector<RECTL> rects;
  Push();  // pop_clip ends what the mask clips, readable or not
  if (MaskRegion(image, ctm, rects)) PushRegion(rects);
}

void Recorder::PopClip() {
  // The page's own clip (the surface) is never popped.
  if (clips_.size() > 1) clips_.pop_back();
}

void Recorder::PushRectClip(RECTL rect) {
  Push();
  NarrowToRect(clips_.back(), rect);
}

// Narrows a clip to a rectangle.
void Recorder::NarrowToRect(ClipState& state, const RECTL& rect) {
  if (state.empty) return;
  const RECTL bounds = Intersect(state.bounds, rect);
  if (Empty(bounds)) {
    state.empty = true;
    return;
  }
  switch (state.spec.kind) {
    case ClipSpec::Kind::Region:
    case ClipSpec::Kind::Path:
      if (!Contains(rect, state.bounds)) SetRegion(state, PixelsOf(state, bounds));
      return;
    default:
      state.spec.kind = SameRect(bounds, surface_) ? ClipSpec::Kind::Trivial : ClipSpec::Kind::Rect;
      state.spec.rect = bounds;
      break;
  }
  state.bounds = bounds;
}

// Narrows a clip to the pixels that `other` keeps as well. A path inside a rectangle stays a
// path; any other pair becomes the region of the pixels both keep.
void Recorder::NarrowToClip(ClipState& state, const ClipState& other) {
  if (state.empty) return;
  if (other.empty) {
    state.empty = true;
    return;
  }
  if (other.spec.kind == ClipSpec::Kind::Trivial || other.spec.kind == ClipSpec::Kind::Rect) {
    NarrowToRect(state, other.bounds);
    return;
  }
  const RECTL bounds = Intersect(state.bounds, other.bounds);
  if (Empty(bounds)) {
    state.empty = true;
    return;
  }
  if (state.spec.kind == ClipSpec::Kind::Trivial || state.spec.kind == ClipSpec::Kind::Rect) {
    if (Contains(state.bounds, other.bounds)) {
      state = other;
      return;
    }
    SetRegion(state, PixelsOf(other, bounds));
    return;
  }
  SetRegion(state, IntersectBands(PixelsOf(state, bounds), PixelsOf(other, bounds)));
}

// The pixels a clip keeps inside `limit`, as banded rectangles (top to bottom, left to right,
// the rectangles of a band sharing its top and bottom). A path the engine cannot turn into a
// region keeps its bounding box.
std::vector<RECTL> Recorder::PixelsOf(const ClipState& state, const RECTL& limit) {
  if (state.empty) return {};
  switch (state.spec.kind) {
    case ClipSpec::Kind::Region: {
      std::vector<RECTL> cut;
      for (const RECTL& r : state.spec.rects) cut.push_back(Intersect(r, limit));
      const vq::Clip region = vq::MakeRegionClip(cut);
      if (region) return vq::RegionRectangles(region);
      break;
    }
    case ClipSpec::Kind::Path: {
      const vq::Path path = vq::MakePath(state.spec.path->records);
      const vq::Clip region =
          path ? vq::MakePathClip(path, FillRuleOf(state.spec.fillMode), limit) : vq::Clip();
      if (region) return vq::RegionRectangles(region);
      break;
    }
    default:
      break;
  }
  const RECTL box = Intersect(state.bounds, limit);
  if (Empty(box)) return {};
  if (state.spec.kind == ClipSpec::Kind::Path || state.spec.kind == ClipSpec::Kind::Region) {
    Note("a clip the engine could not make a region of is clipped to its bounding box");
  }
  return {box};
}

vq::FillRule Recorder::FillRuleOf(FLONG mode) {
  return mode == FP_WINDINGMODE ? vq::FillRule::Winding : vq::FillRule::Alternate;
}

// The clip keeps exactly the pixels of `rects` (well ordered, disjoint).
void Recorder::SetRegion(ClipState& state, std::vector<RECTL> rects) {
  if (rects.empty()) {
    state.empty = true;
    return;
  }
  if (rects.size() > kMaxMaskRects) {
    Note("a clip too detailed to keep is clipped to its bounding box");
    rects = {BoundsOf(rects)};
  }
  state.spec = ClipSpec{};
  state.bounds = BoundsOf(rects);
  if (rects.size() == 1) {
    state.spec.kind = ClipSpec::Kind::Rect;
    state.spec.rect = rects.front();
  } else {
    state.spec.kind = ClipSpec::Kind::Region;
    state.spec.rects = std::move(rects);
    regions_.Share(state.spec.rects);
  }
}

void Recorder::PushPathClip(PathSpec path, bool evenOdd) {
  Push();
  ClipState& state = clips_.back();
  if (state.empty) return;
  if (path.records.empty()) {
    state.empty = true;
    return;
  }
  RECTL rect;
  if (IsAxisRect(path, rect)) {
    NarrowToRect(state, rect);
    return;
  }
  ClipState shape;
  shape.bounds = Intersect(surface_, PathBounds(path));
  shape.empty = Empty(shape.bounds);
  shape.spec.kind = ClipSpec::Kind::Path;
  shape.spec.path = std::move(path);
  paths_.Share(shape.spec.path);
  shape.spec.fillMode = evenOdd ? FP_ALTERNATEMODE : FP_WINDINGMODE;
  NarrowToClip(state, shape);
}

// Narrows the newest clip level to the region of `rects`.
void Recorder::PushRegion(const std::vector<RECTL>& rects) {
  ClipState& state = clips_.back();
  if (state.empty) return;
  std::vector<RECTL> kept;
  for (const RECTL& r : rects) {
    if (!Empty(r)) kept.push_back(r);
  }
  ClipState mask;
  if (kept.empty()) {
    state.empty = true;
    return;
  }
  mask.bounds = BoundsOf(kept);
  mask.spec.kind = ClipSpec::Kind::Region;
  mask.spec.rects = std::move(kept);
  regions_.Share(mask.spec.rects);
  NarrowToClip(state, mask);
}

bool Recorder::MaskRegion(fz_image* image, fz_matrix ctm, std::vector<RECTL>& rects) {
  const RECTL limit = clips_.back().bounds;
  if (clips_.back().empty) return false;
  PixmapRef decoded{ctx_, TryImagePixmap(ctx_, image, ctm)};
  if (decoded.pixmap == nullptr) {
    Warn("a mask could not be read: " + std::string(fz_caught_message(ctx_)));
    return false;
  }
  fz_pixmap* pix = decoded.pixmap;
  const int n = fz_pixmap_components(ctx_, pix);
  if (!MaskRects(fz_pixmap_samples(ctx_, pix), fz_pixmap_width(ctx_, pix),
                 fz_pixmap_height(ctx_, pix), fz_pixmap_stride(ctx_, pix), n, n - 1, ctm, limit,
                 rects)) {
    Note("a mask too detailed to clip by is clipped to its bounding box");
    rects = {Intersect(PixelBox(fz_transform_rect(fz_unit_rect, ctm)), limit)};
  }
  return true;
}

fz_rect Recorder::PixelRect(const RECTL& r) {
  return fz_make_rect(float(r.left), float(r.top), float(r.right), float(r.bottom));
}

void Recorder::CombineInto(ClipState& state, const ClipSpec& clip) {
  switch (clip.kind) {
    case ClipSpec::Kind::Rect:
      NarrowToRect(state, clip.rect);
      break;
    case ClipSpec::Kind::Region: {
      clips_.push_back(state);
      PushRegion(clip.rects);
      state = clips_.back();
      clips_.pop_back();
      break;
    }
    case ClipSpec::Kind::Path: {
      clips_.push_back(state);
      PushPathClip(*clip.path, clip.fillMode == FP_ALTERNATEMODE);
      state = clips_.back();
      clips_.pop_back();
      clips_.pop_back();
      break;
    }
    default:
      break;
  }
}

}  // namespace vq::input::device
