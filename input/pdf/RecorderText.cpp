// The recorder's text: filled text as text calls where the platform's fonts can draw it, and
// glyphs drawn, stroked and clipped by their outlines otherwise.
#include "PdfText.h"
#include "Recorder.h"

namespace vq::input::device {

void Recorder::FillText(const fz_text* text, fz_matrix ctm, fz_colorspace* cs, const float* colour,
                        float alpha, fz_color_params params) {
  if (Suppressed()) return;
  // Opaque text the platform's fonts can draw goes as text; the rest as its outlines.
  std::vector<TextCall> calls;
  std::string warning;
  const bool asText =
      Alpha(alpha) >= 1.0f &&
      MakeTextCalls(ctx_, text, ctm, Colour(cs, colour, alpha, params), &calls, &warning);
  if (!warning.empty()) Warn(warning);
  if (asText) {
    for (TextCall& call : calls) Emit(std::move(call.call), call.bounds);
    return;
  }
  PathBuilder builder;
  GlyphOutlines(text, ctm, builder, /*runType3=*/true);
  EmitFill(std::move(builder.spec), false, Colour(cs, colour, alpha, params));
}

void Recorder::StrokeText(const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                          fz_colorspace* cs, const float* colour, float alpha,
                          fz_color_params params) {
  if (Suppressed()) return;
  PathBuilder builder;
  GlyphOutlines(text, ctm, builder, /*runType3=*/false);
  const RECTL bounds = PathBounds(builder.spec);
  const float pad = stroke->linewidth * fz_matrix_expansion(ctm);
  const LONG grow = static_cast<LONG>(std::ceil(std::min(pad, kMaxPixels)));
  EmitStroke(
      std::move(builder.spec), stroke, ctm, Colour(cs, colour, alpha, params),
      RECTL{bounds.left - grow, bounds.top - grow, bounds.right + grow, bounds.bottom + grow});
}

void Recorder::ClipText(const fz_text* text, fz_matrix ctm, fz_rect) {
  PathBuilder builder;
  GlyphOutlines(text, ctm, builder, /*runType3=*/false);
  PushPathClip(std::move(builder.spec), false);
}

void Recorder::ClipStrokeText(const fz_text* text, const fz_stroke_state*, fz_matrix ctm, fz_rect) {
  Note("a clip to stroked text is clipped to the glyphs' bounding box");
  PathBuilder builder;
  GlyphOutlines(text, ctm, builder, /*runType3=*/false);
  PushRectClip(PathBounds(builder.spec));
}

// The outlines of the text's glyphs, in device pixels. A Type 3 glyph has no outline: with
// runType3 its drawing runs through this device instead.
void Recorder::GlyphOutlines(const fz_text* text, fz_matrix ctm, PathBuilder& builder,
                             bool runType3) {
  for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
    for (int i = 0; i < span->len; ++i) {
      const fz_text_item& item = span->items[i];
      if (item.gid < 0) continue;
      fz_matrix trm = span->trm;
      trm.e = item.x;
      trm.f = item.y;
      trm = fz_concat(trm, ctm);
      fz_path* outline = TryOutlineGlyph(ctx_, span->font, item.gid, trm);
      if (outline != nullptr) {
        const bool ok = AppendPath(ctx_, outline, fz_identity, builder);
        fz_drop_path(ctx_, outline);
        if (!ok) Warn("a glyph outline could not be read");
      } else if (fz_font_t3_procs(ctx_, span->font) != nullptr) {
        if (runType3 && !TryRunType3Glyph(ctx_, span->font, item.gid, trm, device_)) {
          Warn("a Type 3 glyph could not be drawn: " + std::string(fz_caught_message(ctx_)));
        } else if (!runType3) {
          Note("a Type 3 glyph used as a clip or stroked was left out");
        }
      }
    }
  }
}

}  // namespace vq::input::device
