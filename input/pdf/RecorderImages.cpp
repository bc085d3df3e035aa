// The recorder's images and shadings: bitmaps drawn at their place, reduced where they are too
// large.
#include <bit>

#include "Recorder.h"

namespace vq::input::device {

// The image with its colour converted here, for MuPDF's draw device; null where its colour
// is not managed here or cannot be converted.
fz_image* Recorder::ManagedImage(fz_image* image, fz_matrix ctm, fz_color_params params) noexcept {
  try {
    PixmapRef decoded{ctx_, TryImagePixmap(ctx_, image, ctm)};
    if (decoded.pixmap == nullptr) return nullptr;
    PixmapRef rgb{ctx_, nullptr};
    if (colours_.ToRgbPixmap(ctx_, decoded.pixmap, params, &rgb.pixmap) != Managed::kConverted) {
      return nullptr;
    }
    return rgb.pixmap != nullptr ? TryImageFromPixmap(ctx_, rgb.pixmap, image) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void Recorder::FillShade(fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params params) {
  if (Suppressed()) return;
  const ClipState& clip = clips_.back();
  if (clip.empty) return;
  const RECTL box = Intersect(PixelBox(TryBoundShade(ctx_, shade, ctm)), clip.bounds);
  if (Empty(box)) return;
  // A shading larger than the bitmap limit is painted at a lower resolution and stretched.
  const float factor = BitmapFactor(box);
  const fz_matrix toBitmap = fz_concat(
      ctm, fz_concat(fz_translate(-float(box.left), -float(box.top)), fz_scale(factor, factor)));
  const fz_irect pixelBox{0, 0, std::max(1, static_cast<int>((box.right - box.left) * factor)),
                          std::max(1, static_cast<int>((box.bottom - box.top) * factor))};
  PixmapRef painted{ctx_, ManagedShading(shade, toBitmap, pixelBox, params)};
  if (painted.pixmap == nullptr) {
    painted.pixmap = TryPaintShade(ctx_, shade, toBitmap, pixelBox, params, fz_device_rgb(ctx_));
  }
  if (painted.pixmap == nullptr) {
    Warn("a shading could not be read: " + std::string(fz_caught_message(ctx_)));
    return;
  }
  EmitBitmap(painted.pixmap, Alpha(alpha), box);
}

// A shading of colour managed here, painted in its device space and converted to RGB; null
// where MuPDF is to paint it in RGB itself.
fz_pixmap* Recorder::ManagedShading(fz_shade* shade, fz_matrix ctm, fz_irect box,
                                    fz_color_params params) {
  fz_colorspace* space = colours_.ShadingTarget(ctx_, shade->colorspace);
  if (space == nullptr) return nullptr;
  PixmapRef painted{ctx_, TryPaintShade(ctx_, shade, ctm, box, params, space)};
  fz_pixmap* rgb = nullptr;
  if (painted.pixmap != nullptr) {
    colours_.ShadingToRgb(ctx_, shade->colorspace, painted.pixmap, params, &rgb);
  }
  return rgb;
}

// A painted RGB pixmap with alpha over the device rectangle `box`, flattened over white.
void Recorder::EmitBitmap(fz_pixmap* pixmap, float alpha, const RECTL& box, const fz_irect* part) {
  DrawCall call;
  call.kind = DrawCall::Kind::StretchBlt;
  ImageSpec image;
  std::optional<ImageSpec> mask;
  MakeBitmap(pixmap, alpha, false, false, image, mask, part);
  call.target = box;
  if (!mask && image.width == box.right - box.left && image.height == box.bottom - box.top) {
    call.kind = DrawCall::Kind::CopyBits;
  }
  SetSource(call, std::move(image), std::move(mask));
  Emit(std::move(call), box);
}

// The size of a bitmap over `box`: the box's own, or smaller by `factor` beyond the limit.
float Recorder::BitmapFactor(const RECTL& box) {
  const double pixels = double(box.right - box.left) * double(box.bottom - box.top);
  return pixels > kMaxBitmapPixels ? static_cast<float>(std::sqrt(kMaxBitmapPixels / pixels))
                                   : 1.0f;
}

void Recorder::MakeBitmap(fz_pixmap* rgb, float alpha, bool mirrorX, bool mirrorY, ImageSpec& image,
                          std::optional<ImageSpec>& mask, const fz_irect* part) {
  RgbToImage(ctx_, rgb, alpha, mirrorX, mirrorY, image, mask, part);
  ShareBits(image);
  if (mask) ShareBits(*mask);
}

const Recorder::ImageBitmap* Recorder::ImageBitmapOf(fz_image* image, fz_matrix ctm, float alpha,
                                                     fz_color_params params) {
  const ImageKey key{image,
                     {std::bit_cast<std::uint32_t>(ctm.a), std::bit_cast<std::uint32_t>(ctm.b),
                      std::bit_cast<std::uint32_t>(ctm.c), std::bit_cast<std::uint32_t>(ctm.d)},
                     std::bit_cast<std::uint32_t>(alpha),
                     {params.ri, params.bp, params.op, params.opm}};
  if (const auto it = images_.find(key); it != images_.end()) return &it->second;
  PixmapRef decoded{ctx_, TryImagePixmap(ctx_, image, ctm)};
  if (decoded.pixmap == nullptr) {
    Warn("an image could not be read: " + std::string(fz_caught_message(ctx_)));
    return nullptr;
  }
  PixmapRef rgb{ctx_, RgbPixmap(decoded.pixmap, params)};
  if (rgb.pixmap == nullptr) {
    Warn("an image's colours could not be read: " + std::string(fz_caught_message(ctx_)));
    return nullptr;
  }
  // An image still too large after MuPDF's subsampling is reduced to the limit.
  const double pixels =
      double(fz_pixmap_width(ctx_, rgb.pixmap)) * fz_pixmap_height(ctx_, rgb.pixmap);
  PixmapRef reduced{ctx_, nullptr};
  if (pixels > kMaxImagePixels) {
    reduced.pixmap = TryReducePixmap(ctx_, rgb.pixmap, std::sqrt(kMaxImagePixels / pixels));
    if (reduced.pixmap == nullptr) {
      Warn("an image too large to print could not be reduced and was left out: " +
           std::string(fz_caught_message(ctx_)));
      return nullptr;
    }
    Note("an image of more than 64 million pixels was printed at a lower resolution");
    // The full-size pixels are not needed any more.
    fz_drop_pixmap(ctx_, rgb.pixmap);
    rgb.pixmap = nullptr;
    fz_drop_pixmap(ctx_, decoded.pixmap);
    decoded.pixmap = nullptr;
  }
  fz_pixmap* const source = reduced.pixmap != nullptr ? reduced.pixmap : rgb.pixmap;
  // Upright, a flip is done on the pixels, so that the target stays well ordered.
  const bool upright = ctm.b == 0 && ctm.c == 0;
  ImageBitmap made;
  MakeBitmap(source, alpha, upright && ctm.a < 0, upright && ctm.d < 0, made.image, made.mask);
  const auto kept = images_.emplace(key, std::move(made)).first;
  fz_keep_image(ctx_, image);  // dropped with the entry
  return &kept->second;
}

void Recorder::FillImage(fz_image* image, fz_matrix ctm, float alpha, fz_color_params params) {
  if (Suppressed()) return;
  if (clips_.back().empty) return;
  const RECTL box = PixelBox(fz_transform_rect(fz_unit_rect, ctm));
  if (Empty(Intersect(box, clips_.back().bounds))) return;
  const ImageBitmap* bitmap = ImageBitmapOf(image, ctm, Alpha(alpha), params);
  if (bitmap == nullptr) return;
  DrawCall call;
  if (ctm.b == 0 && ctm.c == 0) {
    const fz_rect placed = fz_transform_rect(fz_unit_rect, ctm);
    RECTL target{Round(placed.x0), Round(placed.y0), Round(placed.x1), Round(placed.y1)};
    target.right = std::max(target.right, target.left + 1);
    target.bottom = std::max(target.bottom, target.top + 1);
    call.target = target;
    const bool unscaled = target.right - target.left == bitmap->image.width &&
                          target.bottom - target.top == bitmap->image.height;
    call.kind = unscaled && !bitmap->mask ? DrawCall::Kind::CopyBits : DrawCall::Kind::StretchBlt;
  } else {
    call.kind = DrawCall::Kind::PlgBlt;
    const fz_point corners[3] = {fz_transform_point_xy(0, 0, ctm), fz_transform_point_xy(1, 0, ctm),
                                 fz_transform_point_xy(0, 1, ctm)};
    for (int i = 0; i < 3; ++i) call.points[i] = {ToFix(corners[i].x), ToFix(corners[i].y)};
  }
  SetSource(call, bitmap->image, bitmap->mask);
  Emit(std::move(call), box);
}

// The mask's set pixels painted in the colour: a Paint under the mask's rectangles.
void Recorder::FillImageMask(fz_image* image, fz_matrix ctm, fz_colorspace* cs, const float* colour,
                             float alpha, fz_color_params params) {
  if (Suppressed()) return;
  std::vector<RECTL> rects;
  if (!MaskRegion(image, ctm, rects)) return;
  Push();
  PushRegion(rects);
  DrawCall call;
  call.kind = DrawCall::Kind::Paint;
  call.brush = Solid(Colour(cs, colour, alpha, params));
  Emit(std::move(call), clips_.back().bounds);
  clips_.pop_back();
}

// The pixmap in RGB, through a colour profile where its colours have one.
fz_pixmap* Recorder::RgbPixmap(fz_pixmap* pixmap, fz_color_params params) {
  fz_pixmap* rgb = nullptr;
  const Managed managed = colours_.ToRgbPixmap(ctx_, pixmap, params, &rgb);
  if (managed == Managed::kConverted) return rgb;
  if (managed == Managed::kNoProfile) Warn(DocumentColours::NoProfileMessage());
  return TryRgbPixmap(ctx_, pixmap);
}

}  // namespace vq::input::device
