// The recorder's paths: fills and strokes.
#include "Recorder.h"

namespace vq::input::device {

void Recorder::FillPath(const fz_path* path, bool evenOdd, fz_matrix ctm, fz_colorspace* cs,
                        const float* colour, float alpha, fz_color_params params) {
  if (Suppressed()) return;
  PathBuilder builder;
  if (!AppendPath(ctx_, path, ctm, builder)) Warn("a path could not be read whole");
  EmitFill(std::move(builder.spec), evenOdd, Colour(cs, colour, alpha, params));
}

void Recorder::StrokePath(const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                          fz_colorspace* cs, const float* colour, float alpha,
                          fz_color_params params) {
  if (Suppressed()) return;
  PathBuilder builder;
  if (!AppendPath(ctx_, path, ctm, builder)) Warn("a path could not be read whole");
  const RECTL bounds = PixelBox(TryBoundPath(ctx_, path, stroke, ctm));
  EmitStroke(std::move(builder.spec), stroke, ctm, Colour(cs, colour, alpha, params), bounds);
}

void Recorder::EmitFill(PathSpec path, bool evenOdd, ULONG colour) {
  if (path.records.empty()) return;
  const RECTL bounds = PathBounds(path);
  DrawCall call;
  call.kind = DrawCall::Kind::FillPath;
  call.path = std::move(path);
  call.fillOptions = evenOdd ? FP_ALTERNATEMODE : FP_WINDINGMODE;
  call.brush = Solid(colour);
  Emit(std::move(call), bounds);
}

void Recorder::EmitStroke(PathSpec path, const fz_stroke_state* stroke, fz_matrix ctm, ULONG colour,
                          const RECTL& bounds) {
  if (path.records.empty()) return;
  DrawCall call;
  call.kind = DrawCall::Kind::StrokePath;
  call.path = std::move(path);
  call.transform = host::TransformSpec{ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
  call.line = Line(stroke, ctm);
  call.brush = Solid(colour);
  Emit(std::move(call), bounds);
}

// The stroke's attributes as a geometric line in the page's own units, which the call's
// transform takes to device pixels; a zero width is the thinnest line the device draws, and a
// line thinner than a device pixel is drawn a pixel wide (thinner, it could fall between the
// pixels' centres and vanish).
host::LineSpec Recorder::Line(const fz_stroke_state* stroke, fz_matrix ctm) {
  host::LineSpec line;
  if (stroke == nullptr || !(stroke->linewidth > 0)) {
    line.fl = 0;
    line.elWidth.l = 1;
  } else {
    line.fl = LA_GEOMETRIC;
    const float expansion = fz_matrix_expansion(ctm);
    const float pixel = expansion > 0 && std::isfinite(expansion) ? 1.0f / expansion : 0.0f;
    line.elWidth.e = std::min(std::max(stroke->linewidth, pixel), kMaxPixels);
  }
  switch (stroke != nullptr ? stroke->linejoin : FZ_LINEJOIN_MITER) {
    case FZ_LINEJOIN_ROUND:
      line.iJoin = JOIN_ROUND;
      break;
    case FZ_LINEJOIN_BEVEL:
      line.iJoin = JOIN_BEVEL;
      break;
    default:
      line.iJoin = JOIN_MITER;
      break;
  }
  switch (stroke != nullptr ? stroke->start_cap : FZ_LINECAP_BUTT) {
    case FZ_LINECAP_SQUARE:
      line.iEndCap = ENDCAP_SQUARE;
      break;
    case FZ_LINECAP_BUTT:
      line.iEndCap = ENDCAP_BUTT;
      break;
    default:
      line.iEndCap = ENDCAP_ROUND;
      break;
  }
  if (stroke == nullptr) return line;
  line.eMiterLimit = stroke->miterlimit;
  const int count = std::clamp(stroke->dash_len, 0, 32);
  float total = 0;
  for (int i = 0; i < count; ++i) total += std::max(stroke->dash_list[i], 0.0f);
  if (count > 0 && total > 0 && line.fl == LA_GEOMETRIC) {
    // An odd dash array repeats with on and off swapped: written out twice it is even.
    const int entries = count % 2 == 0 ? count : count * 2;
    for (int i = 0; i < entries; ++i) {
      FLOAT_LONG dash;
      dash.e = std::max(stroke->dash_list[i % count], 0.0f);
      line.style.push_back(dash);
    }
    line.fl |= LA_STYLED;
    line.elStyleState.e = stroke->dash_phase;
  }
  return line;
}

}  // namespace vq::input::device
