// The recorder's soft masks, transparency groups and tiles.
#include "Recorder.h"

namespace vq::input::device {

// A soft mask and what it masks are drawn by MuPDF's own draw device on a bitmap of the
// mask's area; when the masked drawing ends, the bitmap goes out as an image flattened over
// white, where it is at least half opaque. Without such a bitmap the mask is left out and
// what it masks is drawn whole.
bool Recorder::StartCapture(fz_rect area) {
  const ClipState& clip = clips_.back();
  if (clip.empty || Suppressed()) return false;
  const RECTL box = Intersect(PixelBox(area), clip.bounds);
  if (Empty(box)) return false;
  const float factor = BitmapFactor(box);
  const int w = std::max(1, static_cast<int>((box.right - box.left) * factor));
  const int h = std::max(1, static_cast<int>((box.bottom - box.top) * factor));
  const fz_matrix toBitmap =
      fz_concat(fz_translate(-float(box.left), -float(box.top)), fz_scale(factor, factor));
  Capture capture;
  if (!TryNewDrawTarget(ctx_, w, h, toBitmap, &capture.pixmap, &capture.device)) return false;
  capture.box = box;
  capture_ = capture;
  return true;
}

void Recorder::FinishCapture() {
  Capture capture = std::exchange(capture_, Capture{});
  if (capture.device == nullptr) return;
  if (!TryCloseDevice(ctx_, capture.device)) capture.broken = true;
  fz_drop_device(ctx_, capture.device);
  PixmapRef painted{ctx_, capture.pixmap};
  if (capture.broken) {
    Warn("a soft-masked drawing could not be drawn: " + std::string(fz_caught_message(ctx_)));
    return;
  }
  // The mask's area is often the whole page: only the part that shows goes out.
  const fz_irect shown = ShownPart(painted.pixmap);
  if (fz_is_empty_irect(shown)) return;
  const float w = float(fz_pixmap_width(ctx_, painted.pixmap));
  const float h = float(fz_pixmap_height(ctx_, painted.pixmap));
  const float bw = float(capture.box.right - capture.box.left);
  const float bh = float(capture.box.bottom - capture.box.top);
  const RECTL box{capture.box.left + LONG(std::floor(shown.x0 * bw / w)),
                  capture.box.top + LONG(std::floor(shown.y0 * bh / h)),
                  capture.box.left + LONG(std::ceil(shown.x1 * bw / w)),
                  capture.box.top + LONG(std::ceil(shown.y1 * bh / h))};
  EmitBitmap(painted.pixmap, Alpha(1.0f), box, &shown);
}

// The pixels of an RGB pixmap with alpha that are at least half opaque, as a rectangle of
// its own pixels.
fz_irect Recorder::ShownPart(fz_pixmap* pixmap) const {
  const int w = fz_pixmap_width(ctx_, pixmap), h = fz_pixmap_height(ctx_, pixmap);
  const int n = fz_pixmap_components(ctx_, pixmap);
  const ptrdiff_t stride = fz_pixmap_stride(ctx_, pixmap);
  const unsigned char* samples = fz_pixmap_samples(ctx_, pixmap);
  fz_irect shown{w, h, 0, 0};
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = samples + y * stride;
    for (int x = 0; x < w; ++x) {
      if (row[x * n + n - 1] < 128) continue;
      shown.x0 = std::min(shown.x0, x);
      shown.y0 = std::min(shown.y0, y);
      shown.x1 = std::max(shown.x1, x + 1);
      shown.y1 = std::max(shown.y1, y + 1);
    }
  }
  return shown;
}

void Recorder::BeginMask() {
  ++maskDepth_;
  Note("a soft mask was left out; what it masks is drawn whole");
}

void Recorder::EndMask() {
  if (maskDepth_ > 0) --maskDepth_;
  Push();  // the masked content ends with a pop_clip
}

void Recorder::EndGroup() {
  if (!alphas_.empty()) alphas_.pop_back();
}

// A tiled pattern: the cell is drawn once, with no clip of its own but the cell's, and is
// repeated over the area when the tile ends.
void Recorder::BeginTile(fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm) {
  Tile tile;
  tile.area = area;
  tile.view = view;
  tile.xstep = xstep;
  tile.ystep = ystep;
  tile.ctm = ctm;
  tile.outer = clips_;
  tile.firstCall = drawing_.calls.size();
  tiles_.push_back(std::move(tile));
  // The cell is drawn where the pattern space puts it, which may be off the page.
  ClipState open;
  open.spec.kind = ClipSpec::Kind::Trivial;
  open.bounds = RECTL{-kMaxPixelsL, -kMaxPixelsL, kMaxPixelsL, kMaxPixelsL};
  clips_ = {open};
  PushRectClip(PixelBox(fz_transform_rect(view, ctm)));
}

void Recorder::EndTile() {
  if (tiles_.empty()) return;
  Tile tile = std::move(tiles_.back());
  tiles_.pop_back();
  clips_ = tile.outer;
  // A page refused inside the cell has no calls left.
  const size_t first = std::min(tile.firstCall, drawing_.calls.size());
  std::vector<DrawCall> cell(std::make_move_iterator(drawing_.calls.begin() + first),
                             std::make_move_iterator(drawing_.calls.end()));
  drawing_.calls.resize(first);
  RepeatCell(tile, cell);
}

void Recorder::RepeatCell(const Tile& tile, const std::vector<DrawCall>& cell) {
  if (cell.empty()) return;
  const RECTL area = PixelBox(fz_transform_rect(tile.area, tile.ctm));
  const ClipState& outer = clips_.back();
  if (outer.empty || Empty(Intersect(area, outer.bounds))) return;
  // The cell copies whose view meets the area, in pattern space.
  const float xstep = std::fabs(tile.xstep), ystep = std::fabs(tile.ystep);
  if (!(xstep > 0) || !(ystep > 0)) return;
  const fz_rect region =
      fz_transform_rect(PixelRect(Intersect(area, outer.bounds)), fz_invert_matrix(tile.ctm));
  const double x0 = std::floor((region.x0 - tile.view.x1) / xstep);
  const double x1 = std::ceil((region.x1 - tile.view.x0) / xstep);
  const double y0 = std::floor((region.y0 - tile.view.y1) / ystep);
  const double y1 = std::ceil((region.y1 - tile.view.y0) / ystep);
  if (!(x1 >= x0) || !(y1 >= y0)) return;
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxTileCopies) {
    Note("a pattern with too many cells was drawn with fewer of them");
  }
  long copies = 0;
  for (double j = y0; j <= y1 && copies < kMaxTileCopies; ++j) {
    for (double i = x0; i <= x1 && copies < kMaxTileCopies; ++i, ++copies) {
      const fz_point shift = fz_transform_vector(
          fz_make_point(static_cast<float>(i * xstep), static_cast<float>(j * ystep)), tile.ctm);
      for (const DrawCall& original : cell) {
        if (!drawing_.fault.empty()) return;
        DrawCall call = original;
        Translate(call, shift.x, shift.y);
        // The copy's own clip inside the clip around the pattern.
        ClipState state = outer;
        CombineInto(state, call.clip);
        if (state.empty) continue;
        call.clip = state.spec;
        Record(std::move(call));
      }
    }
  }
}

void Recorder::TranslatePoints(PathSpec& path, FIX dx, FIX dy) {
  for (PathRecord& record : path.records) {
    for (POINTFIX& p : record.points) {
      p.x += dx;
      p.y += dy;
    }
  }
}

void Recorder::Translate(DrawCall& call, float fx, float fy) {
  const LONG dx = Round(fx), dy = Round(fy);
  const FIX fdx = ToFix(fx), fdy = ToFix(fy);
  auto move = [&](RECTL& r) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  };
  TranslatePoints(call.path, fdx, fdy);
  if (call.transform) {
    call.transform->eDx += fx;
    call.transform->eDy += fy;
  }
  move(call.target);
  for (POINTFIX& p : call.points) {
    p.x += fdx;
    p.y += fdy;
  }
  // A moved clip region or path is the copy's own; the cell's stays as the other copies have it.
  move(call.clip.rect);
  if (!call.clip.rects.empty()) {
    for (RECTL& r : call.clip.rects.Edit()) move(r);
  }
  if (!call.clip.path->records.empty()) TranslatePoints(call.clip.path.Edit(), fdx, fdy);
}

}  // namespace vq::input::device
