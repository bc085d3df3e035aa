// A document's filled text as the host's text calls: each embedded font goes to the platform's
// font services as a private font of the document's job (under a name of the document and the
// font's bytes, so that the same font is one font on every page, until the document is done
// with), and each run of glyphs becomes a TextOut call carrying the
// document's glyph indices at their positions. Text that a text call cannot carry stays with
// the caller, who draws its outlines.
#pragma once

#include <string>
#include <vector>

#include "drawspec.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace vq::input {

struct TextCall {
  host::DrawCall call;
  RECTL bounds{};  // where its glyphs may ink, device pixels
};

// The text calls of `text` drawn with `ctm` (page to device pixels) in `colour` (0x00BBGGRR),
// or false, with nothing made, when the text is better drawn as outlines: a Type 3 font or one
// without font data of its own, glyphs written vertically, turned other than by a quarter,
// skewed or stretched, a glyph index beyond what a text call holds. A font the platform cannot
// read also answers false, and `warning` says so. The fonts are the document's whose MuPDF
// context `ctx` is.
bool MakeTextCalls(fz_context* ctx, const fz_text* text, fz_matrix ctm, ULONG colour,
                   std::vector<TextCall>* calls, std::string* warning);

// Takes the fonts of the document whose context `ctx` is away from the platform's font
// services, when the document and the job printing it are done with them.
void ReleaseDocumentFonts(fz_context* ctx);

}  // namespace vq::input
