// The call device. MuPDF reports errors by longjmp, so no MuPDF call that may throw is made
// where a C++ object would be skipped by the jump: each such call sits in a small function of
// its own that catches the error (TryXxx), and every callback catches C++ exceptions before
// they could reach MuPDF's C frames.

#include "PdfDevice.h"

#include "Recorder.h"

namespace vq::input {
namespace {

using namespace device;

// ---- the device's entry points ----

struct CallDevice {
  // Has to stay the first member: MuPDF hands the callbacks an fz_device*, and the casts back to
  // CallDevice* hold only while both share one address.
  fz_device base;
  // Not owned. Dropping the device leaves the recorder alone, so the recorder has to outlive every
  // callback.
  Recorder* recorder;
};

// Runs one recorder operation for a callback. One that throws costs only what it had left to do: a
// warning is kept and the page goes on with its next operation. It stops C++ exceptions only, not
// MuPDF's jumps, so `f` must keep throwing MuPDF calls behind the TryXxx functions.
template <typename F>
void Guard(fz_device* dev, F&& f) {
  Recorder& recorder = *reinterpret_cast<CallDevice*>(dev)->recorder;
  try {
    f(recorder);
  } catch (const std::exception& e) {
    recorder.Warn(std::string("a drawing operation failed: ") + e.what());
  } catch (...) {
    recorder.Warn("a drawing operation failed");
  }
}

Recorder& RecorderOf(fz_device* dev) { return *reinterpret_cast<CallDevice*>(dev)->recorder; }

// A colour as MuPDF's draw device is given it inside a capture: as RGB where it is colour
// managed here, otherwise as it came. Nothing in it needs destroying, as MuPDF's error jumps
// may skip it.
struct DrawColour {
  DrawColour(fz_context* ctx, fz_device* dev, fz_colorspace* given, const float* colour,
             fz_color_params params)
      : cs(given), values(colour) {
    // On success `values` points into this object's own `rgb`; otherwise it stays on the caller's
    // array, which outlives the forwarded call. fz_device_rgb lends its colour space, so there is
    // no reference to drop.
    if (RecorderOf(dev).ManagedRgb(given, colour, params, rgb)) {
      cs = fz_device_rgb(ctx);
      values = rgb;
    }
  }
  // A copy's `values` would still point at the `rgb` of the object it was copied from.
  DrawColour(const DrawColour&) = delete;
  fz_colorspace* cs;
  const float* values;
  float rgb[3] = {0, 0, 0};
};

// Inside a soft mask's capture every operation goes to MuPDF's draw device instead; true when
// it did. A MuPDF error there spoils the capture, which then takes nothing more.
template <typename F>
bool Forward(fz_context* ctx, fz_device* dev, F&& f) {
  // The result tells the callback who owns the operation. False means no capture is on and the
  // recorder must take it; true means it belongs to the capture, even when it failed or was
  // swallowed, so it is never recorded on the page as well.
  Recorder& recorder = RecorderOf(dev);
  fz_device* target = recorder.CaptureDevice();
  if (target == nullptr) return false;
  // A broken capture swallows the operation but still answers true, so callers go on counting
  // clips and masks and the end of the capture is still found.
  if (!recorder.CaptureBroken()) {
    fz_try(ctx) { f(target); }
    // The error stops here instead of being rethrown, so the page run continues after a failed
    // capture.
    fz_catch(ctx) { recorder.BreakCapture(); }
  }
  return true;
}

void DevFillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                 fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
  if (Forward(ctx, dev, [&](fz_device* to) {
        // Built inside the fz_try of Forward, so an error in the fill may jump straight past it.
        const DrawColour c(ctx, dev, cs, colour, params);
        fz_fill_path(ctx, to, path, evenOdd, ctm, c.cs, c.values, alpha, params);
      })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.FillPath(path, evenOdd != 0, ctm, cs, colour, alpha, params); });
}
void DevStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path,
                   const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                   const float* colour, float alpha, fz_color_params params) {
  if (Forward(ctx, dev, [&](fz_device* to) {
        const DrawColour c(ctx, dev, cs, colour, params);
        fz_stroke_path(ctx, to, path, stroke, ctm, c.cs, c.values, alpha, params);
      })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.StrokePath(path, stroke, ctm, cs, colour, alpha, params); });
}
void DevClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                 fz_rect scissor) {
  if (Forward(ctx, dev,
              [&](fz_device* to) { fz_clip_path(ctx, to, path, evenOdd, ctm, scissor); })) {
    // Counts the clip as open until its pop_clip arrives. The other clip callbacks do the same; a
    // missed count would let DevPopClip take an inner pop for the one that ends the capture.
    RecorderOf(dev).CaptureClips(1);
    return;
  }
  Guard(dev, [&](Recorder& r) { r.ClipPath(path, evenOdd != 0, ctm, scissor); });
}
void DevClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path,
                       const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
  if (Forward(ctx, dev,
              [&](fz_device* to) { fz_clip_stroke_path(ctx, to, path, stroke, ctm, scissor); })) {
    RecorderOf(dev).CaptureClips(1);
    return;
  }
  Guard(dev, [&](Recorder& r) { r.ClipStrokePath(path, stroke, ctm, scissor); });
}
void DevFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                 fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
  if (Forward(ctx, dev, [&](fz_device* to) {
        const DrawColour c(ctx, dev, cs, colour, params);
        fz_fill_text(ctx, to, text, ctm, c.cs, c.values, alpha, params);
      })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.FillText(text, ctm, cs, colour, alpha, params); });
}
void DevStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text,
                   const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* cs,
                   const float* colour, float alpha, fz_color_params params) {
  if (Forward(ctx, dev, [&](fz_device* to) {
        const DrawColour c(ctx, dev, cs, colour, params);
        fz_stroke_text(ctx, to, text, stroke, ctm, c.cs, c.values, alpha, params);
      })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.StrokeText(text, stroke, ctm, cs, colour, alpha, params); });
}
void DevClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                 fz_rect scissor) {
  if (Forward(ctx, dev, [&](fz_device* to) { fz_clip_text(ctx, to, text, ctm, scissor); })) {
    RecorderOf(dev).CaptureClips(1);
    return;
  }
  Guard(dev, [&](Recorder& r) { r.ClipText(text, ctm, scissor); });
}
void DevClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text,
                       const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor) {
  if (Forward(ctx, dev,
              [&](fz_device* to) { fz_clip_stroke_text(ctx, to, text, stroke, ctm, scissor); })) {
    RecorderOf(dev).CaptureClips(1);
    return;
  }
  Guard(dev, [&](Recorder& r) { r.ClipStrokeText(text, stroke, ctm, scissor); });
}
void DevIgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  // Ignored text leaves no mark, so outside a capture the false result is dropped and the recorder
  // is not told.
  Forward(ctx, dev, [&](fz_device* to) { fz_ignore_text(ctx, to, text, ctm); });
}
void DevFillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                  fz_color_params params) {
  if (Forward(ctx, dev,
              [&](fz_device* to) { fz_fill_shade(ctx, to, shade, ctm, alpha, params); })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.FillShade(shade, ctm, alpha, params); });
}
void DevFillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                  fz_color_params params) {
  Recorder& recorder = RecorderOf(dev);
  // Only a capture needs the converted image here; outside one the recorder gets the original.
  // Null means the image is forwarded as it came.
  fz_image* managed =
      recorder.CaptureDevice() != nullptr ? recorder.ManagedImage(image, ctm, params) : nullptr;
  const bool forwarded = Forward(ctx, dev, [&](fz_device* to) {
    fz_fill_image(ctx, to, managed != nullptr ? managed : image, ctm, alpha, params);
  });
  // Reached even when the forwarded fill failed, since Forward catches the error; dropping null
  // does nothing.
  fz_drop_image(ctx, managed);
  if (forwarded) return;
  Guard(dev, [&](Recorder& r) { r.FillImage(image, ctm, alpha, params); });
}
void DevFillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                      fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
  if (Forward(ctx, dev, [&](fz_device* to) {
        const DrawColour c(ctx, dev, cs, colour, params);
        fz_fill_image_mask(ctx, to, image, ctm, c.cs, c.values, alpha, params);
      })) {
    return;
  }
  Guard(dev, [&](Recorder& r) { r.FillImageMask(image, ctm, cs, colour, alpha, params); });
}
void DevClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                      fz_rect scissor) {
  if (Forward(ctx, dev, [&](fz_device* to) { fz_clip_image_mask(ctx, to, image, ctm, scissor); })) {
    RecorderOf(dev).CaptureClips(1);
    return;
  }
  Guard(dev, [&](Recorder& r) { r.ClipImageMask(image, ctm, scissor); });
}
void DevPopClip(fz_context* ctx, fz_device* dev) {
  if (Forward(ctx, dev, [&](fz_device* to) { fz_pop_clip(ctx, to); })) {
    // The pop that closes the masked drawing ends the capture.
    Recorder& recorder = RecorderOf(dev);
    // With one clip inside the masked drawing, begin_mask makes the mask count 1, end_mask takes
    // it to 0 and the clip count to 1, the inner clip makes that 2, its pop 1, and the closing pop
    // 0.
    recorder.CaptureClips(-1);
    // FinishCapture is C++ work called from a MuPDF callback, hence the Guard.
    if (recorder.CaptureDone()) Guard(dev, [&](Recorder& r) { r.FinishCapture(); });
    return;
  }
  Guard(dev, [&](Recorder& r) { r.PopClip(); });
}
void DevBeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                  const float* backdrop, fz_color_params params) {
  Recorder& recorder = RecorderOf(dev);
  // A mask inside a running capture joins it, as the first test fails and StartCapture is not
  // called again. If no capture can be started, the recorder handles the mask itself.
  if (recorder.CaptureDevice() == nullptr && !recorder.StartCapture(area)) {
    Guard(dev, [&](Recorder& r) { r.BeginMask(); });
    return;
  }
  Forward(ctx, dev,
          [&](fz_device* to) { fz_begin_mask(ctx, to, area, luminosity, cs, backdrop, params); });
  // Counted even if the forwarded call failed, so that the matching end_mask brings the count
  // back.
  recorder.CaptureMasks(1);
}
void DevEndMask(fz_context* ctx, fz_device* dev) {
  if (Forward(ctx, dev, [&](fz_device* to) { fz_end_mask(ctx, to); })) {
    // The masked drawing that follows ends with a pop_clip.
    RecorderOf(dev).CaptureMasks(-1);
    // end_mask turns the finished mask into a clip on the draw device, so it is counted like one
    // that a clip callback pushed.
    RecorderOf(dev).CaptureClips(1);
    return;
  }
  Guard(dev, [&](Recorder& r) { r.EndMask(); });
}
void DevBeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated,
                   int knockout, int blendmode, float alpha) {
  if (Forward(ctx, dev, [&](fz_device* to) {
        fz_begin_group(ctx, to, area, cs, isolated, knockout, blendmode, alpha);
      })) {
    return;
  }
  // The recorder is given the group's alpha alone; area, colour space, isolation, knockout and
  // blend mode reach only a capture's draw device.
  Guard(dev, [&](Recorder& r) { r.BeginGroup(alpha); });
}
void DevEndGroup(fz_context* ctx, fz_device* dev) {
  if (Forward(ctx, dev, [&](fz_device* to) { fz_end_group(ctx, to); })) return;
  Guard(dev, [&](Recorder& r) { r.EndGroup(); });
}
int DevBeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep,
                 float ystep, fz_matrix ctm, int id) {
  // Non-zero tells MuPDF that the draw device already has the cell, so its contents are not run
  // again. A failed or swallowed call leaves 0, and the contents are run.
  int cached = 0;
  if (Forward(ctx, dev, [&](fz_device* to) {
        cached = fz_begin_tile_id(ctx, to, area, view, xstep, ystep, ctm, id);
      })) {
    return cached;
  }
  Guard(dev, [&](Recorder& r) { r.BeginTile(area, view, xstep, ystep, ctm); });
  return 0;  // the cell is drawn, never taken from a cache
}
void DevEndTile(fz_context* ctx, fz_device* dev) {
  if (Forward(ctx, dev, [&](fz_device* to) { fz_end_tile(ctx, to); })) return;
  Guard(dev, [&](Recorder& r) { r.EndTile(); });
}

fz_device* TryNewCallDevice(fz_context* ctx, Recorder* recorder) {
  // A local changed inside fz_try has an indeterminate value after a longjmp unless it is
  // volatile.
  CallDevice* volatile dev = nullptr;
  fz_try(ctx) { dev = fz_new_derived_device(ctx, CallDevice); }
  fz_catch(ctx) { return nullptr; }
  // Set before the device is returned, as every callback reads it without a null check.
  dev->recorder = recorder;
  // MuPDF zeroes the new device and skips operations whose callback is null, so whatever is not
  // assigned here is passed over silently.
  dev->base.fill_path = DevFillPath;
  dev->base.stroke_path = DevStrokePath;
  dev->base.clip_path = DevClipPath;
  dev->base.clip_stroke_path = DevClipStrokePath;
  dev->base.fill_text = DevFillText;
  dev->base.stroke_text = DevStrokeText;
  dev->base.clip_text = DevClipText;
  dev->base.clip_stroke_text = DevClipStrokeText;
  dev->base.ignore_text = DevIgnoreText;
  dev->base.fill_shade = DevFillShade;
  dev->base.fill_image = DevFillImage;
  dev->base.fill_image_mask = DevFillImageMask;
  dev->base.clip_image_mask = DevClipImageMask;
  dev->base.pop_clip = DevPopClip;
  dev->base.begin_mask = DevBeginMask;
  dev->base.end_mask = DevEndMask;
  dev->base.begin_group = DevBeginGroup;
  dev->base.end_group = DevEndGroup;
  dev->base.begin_tile = DevBeginTile;
  dev->base.end_tile = DevEndTile;
  return &dev->base;
}

// Runs the page; the message of MuPDF's error, or null when it ran to its end.
const char* TryRunPage(fz_context* ctx, fz_page* page, fz_device* dev, fz_matrix ctm) {
  const char* volatile failure = nullptr;
  fz_try(ctx) {
    fz_run_page(ctx, page, dev, ctm, nullptr);
    // Inside the fz_try because closing may throw too; a run that fails skips it.
    fz_close_device(ctx, dev);
  }
  // The text belongs to the context and a later error may overwrite it, so the caller has to copy
  // it before making further MuPDF calls.
  fz_catch(ctx) { failure = fz_caught_message(ctx); }
  return failure;
}

}  // namespace

FIX ToFix(float pixels) {
  // Only NaN differs from itself. It would pass through the clamp unchanged, and lround has no
  // defined result for it.
  if (!(pixels == pixels)) return 0;
  // Clamped before scaling, so infinities end at the limit and the largest result is 2^26 * 16 =
  // 2^30, which fits a LONG. 1.5 pixels become 24; halves round away from zero, so 0.03125 becomes
  // 1.
  return static_cast<FIX>(std::lround(std::clamp(pixels, -kMaxPixels, kMaxPixels) * 16.0f));
}

PageDrawing DrawPageCalls(fz_context* ctx, fz_page* page, const PageGeometry& geometry,
                          const DocumentColours* colours) {
  // Static, so that the reference given to the recorder stays valid whatever it keeps of it.
  static const DocumentColours kDeviceColoursOnly;
  // Declared ahead of the device, which holds its address until it is dropped below.
  Recorder recorder(ctx, geometry, colours != nullptr ? *colours : kDeviceColoursOnly);
  fz_device* dev = TryNewCallDevice(ctx, &recorder);
  if (dev == nullptr) {
    recorder.Warn(std::string("the page could not be drawn: ") + fz_caught_message(ctx));
    return std::move(recorder.drawing());
  }
  recorder.SetDevice(dev);
  // fz_concat applies its left matrix first: scale, then shift. At 600/72 and origin 0, the point
  // (72, 36) lands on pixel (600, 300).
  fz_matrix ctm = fz_concat(fz_scale(geometry.scale, geometry.scale),
                            fz_translate(-geometry.originX, -geometry.originY));
  // Each quarter turn counter-clockwise, as the sheet shows it, makes (x, y) (y, -x).
  if (geometry.quarterTurns % 4 != 0) {
    // The turn goes on the left, so it acts on page points before scale and origin. One turn takes
    // (72, 36) to (36, -72), then to (300, -600) less the origin, so the origin must bring the
    // turned page back onto the surface.
    ctm = fz_concat(fz_rotate(-90.0f * static_cast<float>(geometry.quarterTurns % 4)), ctm);
  }
  if (const char* failure = TryRunPage(ctx, page, dev, ctm)) {
    // Copies the message before FinishCapture can make MuPDF calls. The calls recorded up to the
    // error are kept.
    recorder.Warn(std::string("the page could not be read to its end: ") + failure);
  }
  // A soft mask whose drawing the page never closed still shows what it drew.
  recorder.FinishCapture();
  // Dropped only after FinishCapture, while the recorder that both point to is still alive.
  fz_drop_device(ctx, dev);
  // Moves the drawing out of the recorder, which ends with this function, so the recorded calls
  // are not copied.
  return std::move(recorder.drawing());
}

}  // namespace vq::input
