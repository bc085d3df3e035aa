// The recorder behind the call device: what MuPDF's device calls draw becomes the host's
// drawing calls, with the clip stack, soft-mask captures and tiles they run under. Its
// operations are defined by concern: paths (RecorderPaths.cpp), text (RecorderText.cpp),
// images and shadings (RecorderImages.cpp), clips (RecorderClips.cpp), and soft masks, groups
// and tiles (RecorderGroups.cpp).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>

#include "ColourManagement.h"
#include "DeviceSupport.h"

namespace vq::input::device {

struct ClipState {
  ClipSpec spec;  // Trivial, Rect, Region or Path
  RECTL bounds{};
  bool empty = false;
};

class Recorder {
 public:
  Recorder(fz_context* ctx, const PageGeometry& geometry, const DocumentColours& colours)
      : ctx_(ctx), colours_(colours) {
    surface_ = RECTL{0, 0, geometry.surfaceWidth, geometry.surfaceHeight};
    ClipState base;
    base.spec.kind = ClipSpec::Kind::Trivial;
    base.bounds = surface_;
    base.empty = Empty(surface_);
    clips_.push_back(base);
    if (geometry.clip) NarrowToRect(clips_.back(), *geometry.clip);
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder() { ForgetBitmaps(); }

  PageDrawing& drawing() { return drawing_; }
  void SetDevice(fz_device* device) { device_ = device; }

  void Warn(const std::string& what) { Once(drawing_.warnings, what); }
  void Note(const std::string& what) { Once(drawing_.notes, what); }

  // The RGB of a colour that is colour managed here, for MuPDF's draw device, which would
  // convert it without its profile; false for other colour.
  bool ManagedRgb(fz_colorspace* cs, const float* colour, fz_color_params params,
                  float rgb[3]) noexcept {
    try {
      const Managed managed = colours_.ToRgb(ctx_, cs, colour, params, rgb);
      if (managed == Managed::kNoProfile) Warn(DocumentColours::NoProfileMessage());
      return managed == Managed::kConverted;
    } catch (...) {
      return false;
    }
  }

  // The image with its colour converted here, for MuPDF's draw device; null where its colour
  // is not managed here or cannot be converted.
  fz_image* ManagedImage(fz_image* image, fz_matrix ctm, fz_color_params params) noexcept;

  void FillPath(const fz_path* path, bool evenOdd, fz_matrix ctm, fz_colorspace* cs,
                const float* colour, float alpha, fz_color_params params);

  void StrokePath(const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                  fz_colorspace* cs, const float* colour, float alpha, fz_color_params params);

  void ClipPath(const fz_path* path, bool evenOdd, fz_matrix ctm, fz_rect);

  // A clip to a stroke's outline is kept as the stroke's bounding box.
  void ClipStrokePath(const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm, fz_rect);

  void FillText(const fz_text* text, fz_matrix ctm, fz_colorspace* cs, const float* colour,
                float alpha, fz_color_params params);

  void StrokeText(const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                  fz_colorspace* cs, const float* colour, float alpha, fz_color_params params);

  void ClipText(const fz_text* text, fz_matrix ctm, fz_rect);

  void ClipStrokeText(const fz_text* text, const fz_stroke_state*, fz_matrix ctm, fz_rect);

  void FillShade(fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params params);

  // A shading of colour managed here, painted in its device space and converted to RGB; null
  // where MuPDF is to paint it in RGB itself.
  fz_pixmap* ManagedShading(fz_shade* shade, fz_matrix ctm, fz_irect box, fz_color_params params);

  // A painted RGB pixmap with alpha over the device rectangle `box`, flattened over white.
  void EmitBitmap(fz_pixmap* pixmap, float alpha, const RECTL& box, const fz_irect* part = nullptr);

  // The size of a bitmap over `box`: the box's own, or smaller by `factor` beyond the limit.
  static float BitmapFactor(const RECTL& box);

  // A bitmap of the pixmap as RgbToImage makes it, whose bits (and its mask's) are those of an
  // identical bitmap made before on the page where there is one.
  void MakeBitmap(fz_pixmap* rgb, float alpha, bool mirrorX, bool mirrorY, ImageSpec& image,
                  std::optional<ImageSpec>& mask, const fz_irect* part = nullptr);

  void FillImage(fz_image* image, fz_matrix ctm, float alpha, fz_color_params params);

  // The mask's set pixels painted in the colour: a Paint under the mask's rectangles.
  void FillImageMask(fz_image* image, fz_matrix ctm, fz_colorspace* cs, const float* colour,
                     float alpha, fz_color_params params);

  void ClipImageMask(fz_image* image, fz_matrix ctm, fz_rect);

  void PopClip();

  // A soft mask and what it masks are drawn by MuPDF's own draw device on a bitmap of the
  // mask's area; when the masked drawing ends, the bitmap goes out as an image flattened over
  // white, where it is at least half opaque. Without such a bitmap the mask is left out and
  // what it masks is drawn whole.
  bool StartCapture(fz_rect area);
  fz_device* CaptureDevice() const { return capture_.device; }
  void BreakCapture() { capture_.broken = true; }
  bool CaptureBroken() const { return capture_.broken; }
  // The clip levels and soft masks opened inside the capture, and whether they are all closed.
  void CaptureClips(int change) { capture_.clips += change; }
  void CaptureMasks(int change) { capture_.masks += change; }
  bool CaptureDone() const { return capture_.clips <= 0 && capture_.masks <= 0; }

  void FinishCapture();

  // The pixels of an RGB pixmap with alpha that are at least half opaque, as a rectangle of
  // its own pixels.
  fz_irect ShownPart(fz_pixmap* pixmap) const;

  void BeginMask();
  void EndMask();

  void BeginGroup(float alpha) { alphas_.push_back(Alpha(alpha)); }
  void EndGroup();

  // A tiled pattern: the cell is drawn once, with no clip of its own but the cell's, and is
  // repeated over the area when the tile ends.
  void BeginTile(fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm);
  void EndTile();

 private:
  // An image as a draw asks for it: MuPDF decodes it at a size the linear part of the
  // transform sets (and subsamples by it), its colours convert by the parameters, and the
  // bitmap is flattened at the alpha and mirrored as the transform's signs say. Floats are
  // compared by their bits.
  struct ImageKey {
    fz_image* image = nullptr;
    std::array<std::uint32_t, 4> linear{};  // a, b, c, d
    std::uint32_t alpha = 0;
    std::array<int, 4> params{};  // ri, bp, op, opm
    auto operator<=>(const ImageKey&) const = default;
  };
  struct ImageBitmap {
    ImageSpec image;
    std::optional<ImageSpec> mask;
  };

  // The bitmap of an image drawn by `ctm`, made once a page for each way it is asked for;
  // null (with a warning) when the image cannot be read.
  const ImageBitmap* ImageBitmapOf(fz_image* image, fz_matrix ctm, float alpha,
                                   fz_color_params params);

  // The bits of a bitmap identical to `image` made before on the page, or its own, which
  // count against the page's bound from here.
  void ShareBits(ImageSpec& image) {
    if (bitmaps_.Share(image.bits)) size_.AddBits(image.bits);
  }

  void ForgetBitmaps() {
    for (const auto& entry : images_) fz_drop_image(ctx_, entry.first.image);
    images_.clear();
  }

  struct Tile {
    fz_rect area, view;
    float xstep, ystep;
    fz_matrix ctm;
    std::vector<ClipState> outer;
    size_t firstCall = 0;
  };

  static void Once(std::vector<std::string>& list, const std::string& what) {
    if (std::find(list.begin(), list.end(), what) == list.end()) list.push_back(what);
  }

  // Nothing is drawn inside a mask's capture, nor once the page is refused.
  bool Suppressed() const { return maskDepth_ > 0 || !drawing_.fault.empty(); }

  float Alpha(float alpha) const {
    float a = std::clamp(alpha, 0.0f, 1.0f);
    if (!alphas_.empty()) a *= alphas_.back();
    return a;
  }

  // The pixmap in RGB, through a colour profile where its colours have one.
  fz_pixmap* RgbPixmap(fz_pixmap* pixmap, fz_color_params params);

  ULONG Colour(fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
    float rgb[3] = {0, 0, 0};
    const Managed managed = colours_.ToRgb(ctx_, cs, colour, params, rgb);
    if (managed == Managed::kNoProfile) Warn(DocumentColours::NoProfileMessage());
    if (managed != Managed::kConverted &&
        (cs == nullptr || colour == nullptr || !TryConvertColour(ctx_, cs, colour, rgb, params))) {
      Warn("a colour could not be read; black stands in for it");
      rgb[0] = rgb[1] = rgb[2] = 0;
    }
    const float a = Alpha(alpha);
    return ULONG(OverWhite(rgb[0], a)) | ULONG(OverWhite(rgb[1], a)) << 8 |
           ULONG(OverWhite(rgb[2], a)) << 16;
  }

  static BrushSpec Solid(ULONG colour) {
    BrushSpec brush;
    brush.kind = BrushSpec::Kind::Solid;
    brush.colour = colour;
    return brush;
  }

  void EmitFill(PathSpec path, bool evenOdd, ULONG colour);

  void EmitStroke(PathSpec path, const fz_stroke_state* stroke, fz_matrix ctm, ULONG colour,
                  const RECTL& bounds);

  // The stroke's attributes as a geometric line in the page's own units, which the call's
  // transform takes to device pixels; a zero width is the thinnest line the device draws.
  static host::LineSpec Line(const fz_stroke_state* stroke, fz_matrix ctm);

  // The bitmap calls read all of their source: without its rectangle a stretch or a
  // parallelogram would take nothing from it.
  static void SetSource(DrawCall& call, ImageSpec image, std::optional<ImageSpec> mask) {
    call.sourceRect = RECTL{0, 0, image.width, image.height};
    call.source = std::move(image);
    call.mask = std::move(mask);
  }

  // Gives the call the current clip and keeps it, unless nothing of it can show.
  void Emit(DrawCall call, const RECTL& bounds) {
    const ClipState& clip = clips_.back();
    if (clip.empty || Empty(Intersect(bounds, clip.bounds))) return;
    call.clip = clip.spec;
    Record(std::move(call));
  }

  // Keeps a call, unless the page's calls would pass their bound (their buffers, a shared one
  // once, and the list that holds them, as it grows): then none is kept and the page is
  // refused.
  void Record(DrawCall call) {
    if (!drawing_.fault.empty()) return;
    const size_t held = size_.Add(call);
    std::vector<DrawCall>& calls = drawing_.calls;
    const size_t slots =
        calls.size() < calls.capacity() ? calls.capacity() : std::max<size_t>(16, 2 * calls.size());
    if (held + slots * sizeof(DrawCall) > kMaxPageRecordingBytes) {
      drawing_.calls.clear();
      drawing_.calls.shrink_to_fit();
      ForgetBitmaps();
      drawing_.fault = "it needs more than " + std::to_string(kMaxPageRecordingBytes >> 20) +
                       " MB for its drawing calls";
      return;
    }
    drawing_.calls.push_back(std::move(call));
  }

  void Push() { clips_.push_back(clips_.back()); }

  void PushRectClip(RECTL rect);

  // Narrows a clip to a rectangle.
  void NarrowToRect(ClipState& state, const RECTL& rect);

  // Narrows a clip to the pixels that `other` keeps as well. A path inside a rectangle stays a
  // path; any other pair becomes the region of the pixels both keep.
  void NarrowToClip(ClipState& state, const ClipState& other);

  // The pixels a clip keeps inside `limit`, as banded rectangles (top to bottom, left to right,
  // the rectangles of a band sharing its top and bottom). A path the engine cannot turn into a
  // region keeps its bounding box.
  std::vector<RECTL> PixelsOf(const ClipState& state, const RECTL& limit);

  static vq::FillRule FillRuleOf(FLONG mode);

  // The clip keeps exactly the pixels of `rects` (well ordered, disjoint).
  void SetRegion(ClipState& state, std::vector<RECTL> rects);

  void PushPathClip(PathSpec path, bool evenOdd);

  // Narrows the newest clip level to the region of `rects`.
  void PushRegion(const std::vector<RECTL>& rects);

  bool MaskRegion(fz_image* image, fz_matrix ctm, std::vector<RECTL>& rects);

  // The outlines of the text's glyphs, in device pixels. A Type 3 glyph has no outline: with
  // runType3 its drawing runs through this device instead.
  void GlyphOutlines(const fz_text* text, fz_matrix ctm, PathBuilder& builder, bool runType3);

  void RepeatCell(const Tile& tile, const std::vector<DrawCall>& cell);

  static fz_rect PixelRect(const RECTL& r);

  void CombineInto(ClipState& state, const ClipSpec& clip);

  static void TranslatePoints(PathSpec& path, FIX dx, FIX dy);

  static void Translate(DrawCall& call, float fx, float fy);

  fz_context* ctx_;
  const DocumentColours& colours_;
  fz_device* device_ = nullptr;
  RECTL surface_{};
  PageDrawing drawing_;
  RecordingSize size_;  // what the kept calls hold
  // The page's images by how they were asked for, each holding a reference to its image so
  // that no other image takes its address while the page is drawn.
  std::map<ImageKey, ImageBitmap> images_;
  // Soft-masked drawings, shadings and clips are made afresh each time, so that a page
  // repeating one makes the same bitmap, region or path many times; each is held once.
  SameValues<std::vector<std::uint8_t>> bitmaps_;
  SameValues<std::vector<RECTL>> regions_;
  SameValues<PathSpec> paths_;
  std::vector<ClipState> clips_;
  std::vector<float> alphas_;
  std::vector<Tile> tiles_;
  int maskDepth_ = 0;
  struct Capture {
    fz_device* device = nullptr;
    fz_pixmap* pixmap = nullptr;
    RECTL box{};
    int clips = 0;
    int masks = 0;
    bool broken = false;
  };
  Capture capture_;
};

}  // namespace vq::input::device
