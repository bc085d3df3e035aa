// Colour management for the PDF reader. The MuPDF the reader is built on converts CMYK to RGB
// with the naive 1 - C formula and ignores the ICC profiles a document carries, which prints
// CMYK far too bright. DeviceCMYK colour goes through the machine's CMYK profile instead, and
// ICC-based colour through the document's own profile, with lcms2; DeviceRGB and DeviceGray
// are left to MuPDF, as they were.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace vq::input {

// The installed CMYK profile that DeviceCMYK colour is converted through: the first of the
// profiles Debian packages install that exists. Empty when none is installed.
const std::string& DeviceCmykProfilePath();

// What became of a colour or a pixmap.
enum class Managed {
  kNo,         // not colour managed here: MuPDF's own conversion stands
  kConverted,  // converted through a profile
  kNoProfile,  // CMYK, but no CMYK profile is installed: MuPDF's conversion stands
};

// The profiles of one document, and the conversions through them. A document's ICC-based
// colour spaces are marked when it is opened (TakeProfiles), so that their colour reaches the
// device in a colour space that names the profile instead of being folded into the alternate
// space. The conversions are safe to call from several threads.
class DocumentColours {
 public:
  DocumentColours();
  ~DocumentColours();
  DocumentColours(const DocumentColours&) = delete;
  DocumentColours& operator=(const DocumentColours&) = delete;

  // Finds the document's ICC profiles of gray, RGB or CMYK that lcms2 can read and marks the
  // colour spaces that use them. Call before any page is drawn. Never throws a MuPDF error;
  // a profile that cannot be read leaves its colour space as MuPDF reads it.
  void TakeProfiles(fz_context* ctx, pdf_document* doc);

  // `colour` in `cs` as RGB in 0..1, through a profile where one applies.
  Managed ToRgb(fz_context* ctx, fz_colorspace* cs, const float* colour, fz_color_params params,
                float rgb[3]) const;

  // The pixmap converted to RGB, alpha kept, where its colour space is managed here; *rgb is
  // null when the conversion failed (MuPDF's error is the caught one) or nothing was managed.
  Managed ToRgbPixmap(fz_context* ctx, fz_pixmap* pixmap, fz_color_params params,
                      fz_pixmap** rgb) const;

  // The device colour space a shading in `cs` is painted in before ToRgbPixmap converts it,
  // or null when it is painted in RGB by MuPDF.
  fz_colorspace* ShadingTarget(fz_context* ctx, fz_colorspace* cs) const;

  // Converts a pixmap painted in ShadingTarget(cs) to RGB, as colour of `cs`.
  Managed ShadingToRgb(fz_context* ctx, fz_colorspace* cs, fz_pixmap* painted,
                       fz_color_params params, fz_pixmap** rgb) const;

  // The message for pages with CMYK colour on a machine with no CMYK profile.
  static std::string NoProfileMessage();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vq::input
