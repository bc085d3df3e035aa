// MuPDF reports errors by longjmp: every MuPDF call that may throw sits in a small TryXxx
// function of its own, with no C++ object a jump could skip.

#include "ColourManagement.h"

#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace vq::input {

namespace {

// CMYK profiles Debian packages install, in the order they are preferred: Ghostscript's SWOP
// profile (libgs-common, which every Ghostscript installation has), then colord's press
// profiles where a colord-data that ships them is installed.
constexpr const char* kCmykProfiles[] = {
    "/usr/share/color/icc/ghostscript/default_cmyk.icc",
    "/usr/share/color/icc/colord/SWOP_TR003_coated_3.icc",
    "/usr/share/color/icc/colord/FOGRA39L_coated.icc",
};

// A marked ICC-based colour space is a DeviceN space over the device space of the profile's
// channel count, with an identity tint, whose colourants are named after the profile:
// kMarker + profile number + "_" + channel. Where the marked space is not converted here (a
// soft mask MuPDF draws itself), MuPDF reads it as the device space, as it did before.
constexpr char kMarker[] = "VqIccProfile";

// The machine's CMYK profile is profile 0; a document's own profiles follow it.
constexpr int kDeviceCmyk = 0;

// How deep Indexed and Separation spaces may nest over the space that is converted.
constexpr int kMaxNesting = 8;

int ChannelsOf(cmsHPROFILE profile) {
  switch (cmsGetColorSpace(profile)) {
    case cmsSigGrayData:
      return 1;
    case cmsSigRgbData:
      return 3;
    case cmsSigCmykData:
      return 4;
    default:
      return 0;
  }
}

cmsUInt32Number Format8(int channels) {
  return channels == 1 ? TYPE_GRAY_8 : channels == 3 ? TYPE_RGB_8 : TYPE_CMYK_8;
}

cmsUInt32Number Format16(int channels) {
  return channels == 1 ? TYPE_GRAY_16 : channels == 3 ? TYPE_RGB_16 : TYPE_CMYK_16;
}

// ---- MuPDF calls that may throw ----

// The stream of object `num` when it looks like an ICC profile of `*channels` channels (a
// stream with /N and neither /Type nor /Subtype); null otherwise.
fz_buffer* TryProfileStream(fz_context* ctx, pdf_document* doc, int num, int* channels) {
  fz_buffer* volatile buffer = nullptr;
  pdf_obj* volatile ref = nullptr;
  fz_try(ctx) {
    ref = pdf_new_indirect(ctx, doc, num, 0);
    if (pdf_is_stream(ctx, ref)) {
      pdf_obj* n = pdf_dict_get(ctx, ref, PDF_NAME(N));
      const int count = pdf_to_int(ctx, n);
      if (pdf_is_int(ctx, n) && (count == 1 || count == 3 || count == 4) &&
          !pdf_dict_get(ctx, ref, PDF_NAME(Type)) && !pdf_dict_get(ctx, ref, PDF_NAME(Subtype))) {
        *channels = count;
        buffer = pdf_load_stream(ctx, ref);
      }
    }
  }
  fz_always(ctx) { pdf_drop_obj(ctx, ref); }
  fz_catch(ctx) {
    fz_drop_buffer(ctx, buffer);
    buffer = nullptr;
  }
  return buffer;
}

// An identity function of `channels` inputs: a PostScript calculator function that leaves its
// operands on the stack. Its object number, or 0.
int TryIdentityFunction(fz_context* ctx, pdf_document* doc, int channels) {
  pdf_obj* volatile dict = nullptr;
  pdf_obj* volatile ref = nullptr;
  fz_buffer* volatile code = nullptr;
  volatile int num = 0;
  fz_try(ctx) {
    dict = pdf_new_dict(ctx, doc, 3);
    pdf_dict_put_int(ctx, dict, PDF_NAME(FunctionType), 4);
    for (pdf_obj* key : {PDF_NAME(Domain), PDF_NAME(Range)}) {
      pdf_obj* range = pdf_dict_put_array(ctx, dict, key, 2 * channels);
      for (int i = 0; i < channels; ++i) {
        pdf_array_push_int(ctx, range, 0);
        pdf_array_push_int(ctx, range, 1);
      }
    }
    code = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>("{}"), 2);
    ref = pdf_add_stream(ctx, doc, code, dict, 0);
    num = pdf_to_num(ctx, ref);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, ref);
    pdf_drop_obj(ctx, dict);
    fz_drop_buffer(ctx, code);
  }
  fz_catch(ctx) { num = 0; }
  return num;
}

// Makes the alternate space of ICC stream `num` the marked space of profile `profile`.
bool TryMarkProfile(fz_context* ctx, pdf_document* doc, int num, int profile, int channels,
                    int identity) {
  static const char* const kBase[] = {nullptr, "DeviceGray", nullptr, "DeviceRGB", "DeviceCMYK"};
  pdf_obj* volatile ref = nullptr;
  pdf_obj* volatile space = nullptr;
  volatile bool ok = true;
  fz_try(ctx) {
    ref = pdf_new_indirect(ctx, doc, num, 0);
    space = pdf_new_array(ctx, doc, 4);
    pdf_array_push_name(ctx, space, "DeviceN");
    pdf_obj* names = pdf_array_push_array(ctx, space, channels);
    for (int i = 0; i < channels; ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "%s%d_%d", kMarker, profile, i);
      pdf_array_push_name(ctx, names, name);
    }
    pdf_array_push_name(ctx, space, kBase[channels]);
    pdf_array_push_drop(ctx, space, pdf_new_indirect(ctx, doc, identity, 0));
    pdf_dict_put(ctx, ref, PDF_NAME(Alternate), space);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, space);
    pdf_drop_obj(ctx, ref);
  }
  fz_catch(ctx) { ok = false; }
  return ok;
}

bool TryEvalTint(fz_context* ctx, fz_colorspace* cs, const float* in, float* out) {
  volatile bool ok = true;
  fz_try(ctx) {
    cs->u.separation.eval(ctx, cs->u.separation.tint, in, cs->n, out, cs->u.separation.base->n);
  }
  fz_catch(ctx) { ok = false; }
  return ok;
}

fz_pixmap* TryNewRgbLike(fz_context* ctx, fz_pixmap* like) {
  fz_pixmap* volatile made = nullptr;
  fz_try(ctx) {
    made = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), fz_pixmap_bbox(ctx, like), nullptr,
                                   fz_pixmap_alpha(ctx, like));
    // Smoothed when drawn only where the original would be, at its resolution.
    made->flags = like->flags;
    made->xres = like->xres;
    made->yres = like->yres;
  }
  fz_catch(ctx) { made = nullptr; }
  return made;
}

// The profile number a marked space names, or -1.
int MarkedProfile(fz_context* ctx, fz_colorspace* cs) {
  if (!fz_colorspace_is_device_n(ctx, cs)) return -1;
  const char* name = fz_colorspace_colorant(ctx, cs, 0);
  const size_t length = std::strlen(kMarker);
  if (name == nullptr || std::strncmp(name, kMarker, length) != 0) return -1;
  int profile = 0;
  const char* p = name + length;
  for (; *p != '_'; ++p) {
    if (*p < '0' || *p > '9' || profile > 100000) return -1;
    profile = profile * 10 + (*p - '0');
  }
  // Document profiles are numbered from 1.
  return p == name + length || profile < 1 ? -1 : profile;
}

}  // namespace

const std::string& DeviceCmykProfilePath() {
  static const std::string path = [] {
    for (const char* candidate : kCmykProfiles) {
      if (access(candidate, R_OK) == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return path;
}

struct DocumentColours::Impl {
  struct Profile {
    cmsHPROFILE handle = nullptr;
    int channels = 0;
  };
  // The machine's CMYK profile, shared by every document; opened once.
  static const Profile& MachineCmyk() {
    static const Profile profile = [] {
      Profile p;
      const std::string& path = DeviceCmykProfilePath();
      if (path.empty()) return p;
      p.handle = cmsOpenProfileFromFile(path.c_str(), "r");
      if (p.handle != nullptr && ChannelsOf(p.handle) != 4) {
        cmsCloseProfile(p.handle);
        p.handle = nullptr;
      }
      p.channels = p.handle != nullptr ? 4 : 0;
      return p;
    }();
    return profile;
  }

  std::vector<Profile> own;  // the document's, numbered from 1
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  mutable std::mutex mutex;
  // Transforms by profile, 8 or 16 bits, intent and black point compensation.
  mutable std::map<std::tuple<int, int, int, bool>, cmsHTRANSFORM> transforms;

  ~Impl() {
    for (auto& [key, transform] : transforms) {
      if (transform != nullptr) cmsDeleteTransform(transform);  // null: one that failed
    }
    for (Profile& p : own) cmsCloseProfile(p.handle);
    if (srgb != nullptr) cmsCloseProfile(srgb);
  }

  const Profile* ProfileOf(int number) const {
    if (number == kDeviceCmyk) return MachineCmyk().handle != nullptr ? &MachineCmyk() : nullptr;
    if (number < 1 || static_cast<size_t>(number) > own.size()) return nullptr;
    return &own[number - 1];
  }

  // Whether profile `number` is one of this document's, of as many channels as `cs` has.
  bool Fits(int number, fz_colorspace* cs) const {
    const Profile* profile = ProfileOf(number);
    return profile != nullptr && profile->channels == cs->n;
  }

  // The transform of profile `number` to sRGB; null when it cannot be made.
  cmsHTRANSFORM Transform(int number, int bits, fz_color_params params) const {
    const Profile* profile = ProfileOf(number);
    if (profile == nullptr || srgb == nullptr) return nullptr;
    const int intent = std::clamp(int(params.ri), 0, 3);
    const bool bpc = params.bp != 0;
    std::lock_guard<std::mutex> lock(mutex);
    auto [it, made] = transforms.try_emplace({number, bits, intent, bpc}, nullptr);
    if (made) {
      const cmsUInt32Number in =
          bits == 8 ? Format8(profile->channels) : Format16(profile->channels);
      const cmsUInt32Number out = bits == 8 ? TYPE_RGB_8 : TYPE_RGB_16;
      const cmsUInt32Number flags = cmsFLAGS_NOCACHE | (bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
      it->second = cmsCreateTransform(profile->handle, in, srgb, out, intent, flags);
    }
    return it->second;
  }

  // Follows Indexed and Separation spaces down to the space a profile converts: its profile
  // number, with `values` replaced by the colour in that space. -1 for a space left to MuPDF,
  // -2 for CMYK with no CMYK profile, -3 for a colour that cannot be read.
  int Resolve(fz_context* ctx, fz_colorspace* cs, float* values) const {
    for (int depth = 0; cs != nullptr && depth < kMaxNesting; ++depth) {
      const int marked = MarkedProfile(ctx, cs);
      if (marked >= 0) return Fits(marked, cs) ? marked : -1;
      if (fz_colorspace_is_cmyk(ctx, cs))
        return ProfileOf(kDeviceCmyk) != nullptr ? kDeviceCmyk : -2;
      if (fz_colorspace_is_indexed(ctx, cs)) {
        fz_colorspace* base = cs->u.indexed.base;
        if (base == nullptr || base->n > FZ_MAX_COLORS) return -1;
        // An index comes as index / 255, as MuPDF's own lookup reads it.
        const int index =
            std::clamp(static_cast<int>(std::lround(values[0] * 255)), 0, cs->u.indexed.high);
        for (int i = 0; i < base->n; ++i) {
          values[i] = cs->u.indexed.lookup[index * base->n + i] / 255.0f;
        }
        cs = base;
        continue;
      }
      if (fz_colorspace_is_device_n(ctx, cs)) {
        fz_colorspace* base = cs->u.separation.base;
        if (base == nullptr || cs->u.separation.eval == nullptr || base->n > FZ_MAX_COLORS)
          return -1;
        // Only spaces that end in a managed one are worth the tint's evaluation here.
        if (Terminal(ctx, base) < 0) return -1;
        float out[FZ_MAX_COLORS];
        if (!TryEvalTint(ctx, cs, values, out)) return -3;
        std::copy(out, out + base->n, values);
        cs = base;
        continue;
      }
      return -1;
    }
    return -1;
  }

  // The profile a colour of `cs` ends in, as Resolve finds it, without a colour.
  int Terminal(fz_context* ctx, fz_colorspace* cs) const {
    for (int depth = 0; cs != nullptr && depth < kMaxNesting; ++depth) {
      const int marked = MarkedProfile(ctx, cs);
      if (marked >= 0) return Fits(marked, cs) ? marked : -1;
      if (fz_colorspace_is_cmyk(ctx, cs))
        return ProfileOf(kDeviceCmyk) != nullptr ? kDeviceCmyk : -2;
      if (fz_colorspace_is_indexed(ctx, cs)) {
        cs = cs->u.indexed.base;
      } else if (fz_colorspace_is_device_n(ctx, cs)) {
        cs = cs->u.separation.base;
      } else {
        return -1;
      }
    }
    return -1;
  }

  // The pixmap's colorants, taken as colour of profile `number`, in a new RGB pixmap.
  Managed ConvertPixmap(fz_context* ctx, int number, fz_pixmap* pixmap, fz_color_params params,
                        fz_pixmap** rgb) const {
    *rgb = nullptr;
    const Profile* profile = ProfileOf(number);
    const cmsHTRANSFORM transform = Transform(number, 8, params);
    if (profile == nullptr || transform == nullptr) return Managed::kNo;
    const int channels = profile->channels;
    const int alpha = fz_pixmap_alpha(ctx, pixmap);
    const int n = fz_pixmap_components(ctx, pixmap);
    if (fz_pixmap_colorants(ctx, pixmap) != channels || n != channels + alpha) return Managed::kNo;
    fz_pixmap* out = TryNewRgbLike(ctx, pixmap);
    if (out == nullptr) return Managed::kConverted;
    const int w = fz_pixmap_width(ctx, pixmap);
    const int h = fz_pixmap_height(ctx, pixmap);
    const unsigned char* in = fz_pixmap_samples(ctx, pixmap);
    unsigned char* to = fz_pixmap_samples(ctx, out);
    const ptrdiff_t inStride = fz_pixmap_stride(ctx, pixmap);
    const ptrdiff_t outStride = fz_pixmap_stride(ctx, out);
    std::vector<unsigned char> colour(static_cast<size_t>(w) * channels);
    std::vector<unsigned char> converted(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = in + y * inStride;
      unsigned char* outRow = to + y * outStride;
      // MuPDF's samples with alpha are premultiplied: the profile takes the colour itself.
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = row + static_cast<ptrdiff_t>(x) * n;
        const int a = alpha ? p[channels] : 255;
        for (int c = 0; c < channels; ++c) {
          colour[x * channels + c] =
              a == 255 ? p[c]
              : a == 0 ? 0
                       : static_cast<unsigned char>(std::min(255, p[c] * 255 / a));
        }
      }
      cmsDoTransform(transform, colour.data(), converted.data(), static_cast<cmsUInt32Number>(w));
      const int outN = 3 + alpha;
      for (int x = 0; x < w; ++x) {
        const int a = alpha ? row[static_cast<ptrdiff_t>(x) * n + channels] : 255;
        unsigned char* q = outRow + static_cast<ptrdiff_t>(x) * outN;
        for (int c = 0; c < 3; ++c) {
          q[c] = a == 255 ? converted[x * 3 + c]
                          : static_cast<unsigned char>(converted[x * 3 + c] * a / 255);
        }
        if (alpha) q[3] = static_cast<unsigned char>(a);
      }
    }
    *rgb = out;
    return Managed::kConverted;
  }

  // A pixmap whose space nests over a managed one: each pixel on its own.
  Managed ConvertEachPixel(fz_context* ctx, DocumentColours const& self, fz_pixmap* pixmap,
                           fz_color_params params, fz_pixmap** rgb) const {
    *rgb = nullptr;
    fz_colorspace* cs = fz_pixmap_colorspace(ctx, pixmap);
    const int alpha = fz_pixmap_alpha(ctx, pixmap);
    const int n = fz_pixmap_components(ctx, pixmap);
    const int channels = fz_pixmap_colorants(ctx, pixmap);
    if (cs == nullptr || channels != cs->n || n != channels + alpha) return Managed::kNo;
    fz_pixmap* out = TryNewRgbLike(ctx, pixmap);
    if (out == nullptr) return Managed::kConverted;
    const int w = fz_pixmap_width(ctx, pixmap);
    const int h = fz_pixmap_height(ctx, pixmap);
    const int outN = 3 + alpha;
    // The colour of unpremultiplied samples; black where it cannot be read.
    auto convert = [&](const unsigned char* samples, unsigned char* to) {
      float colour[FZ_MAX_COLORS];
      for (int c = 0; c < channels; ++c) colour[c] = samples[c] / 255.0f;
      float value[3] = {0, 0, 0};
      self.ToRgb(ctx, cs, colour, params, value);
      for (int c = 0; c < 3; ++c) {
        to[c] = static_cast<unsigned char>(std::lround(std::clamp(value[c], 0.0f, 1.0f) * 255));
      }
    };
    // A spot colour has 256 values at most; otherwise neighbouring pixels mostly repeat, and
    // the last conversion is kept.
    std::array<std::array<unsigned char, 3>, 256> table{};
    std::array<bool, 256> known{};
    std::array<unsigned char, FZ_MAX_COLORS> last{};
    std::array<unsigned char, 3> lastRgb{};
    bool haveLast = false;
    for (int y = 0; y < h; ++y) {
      const unsigned char* row = fz_pixmap_samples(ctx, pixmap) + y * fz_pixmap_stride(ctx, pixmap);
      unsigned char* outRow = fz_pixmap_samples(ctx, out) + y * fz_pixmap_stride(ctx, out);
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = row + static_cast<ptrdiff_t>(x) * n;
        const int a = alpha ? p[channels] : 255;
        std::array<unsigned char, FZ_MAX_COLORS> samples{};
        for (int c = 0; c < channels; ++c) {
          samples[c] = a == 255 ? p[c] : a == 0 ? 0 : std::min(255, p[c] * 255 / a);
        }
        const unsigned char* colour = nullptr;
        if (channels == 1) {
          if (!known[samples[0]]) convert(samples.data(), table[samples[0]].data());
          known[samples[0]] = true;
          colour = table[samples[0]].data();
        } else {
          if (!haveLast || samples != last) convert(samples.data(), lastRgb.data());
          last = samples;
          haveLast = true;
          colour = lastRgb.data();
        }
        unsigned char* q = outRow + static_cast<ptrdiff_t>(x) * outN;
        for (int c = 0; c < 3; ++c) q[c] = static_cast<unsigned char>(colour[c] * a / 255);
        if (alpha) q[3] = static_cast<unsigned char>(a);
      }
    }
    *rgb = out;
    return Managed::kConverted;
  }
};

DocumentColours::DocumentColours() : impl_(std::make_unique<Impl>()) {}
DocumentColours::~DocumentColours() = default;

void DocumentColours::TakeProfiles(fz_context* ctx, pdf_document* doc) {
  if (ctx == nullptr || doc == nullptr) return;
  // Objects the marks add come after the document's own.
  const int count = pdf_xref_len(ctx, doc);
  int identity[5] = {0, 0, 0, 0, 0};
  for (int num = 1; num < count; ++num) {
    int channels = 0;
    fz_buffer* stream = TryProfileStream(ctx, doc, num, &channels);
    if (stream == nullptr) continue;
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, stream, &data);
    cmsHPROFILE handle = nullptr;
    // An ICC profile: its signature at 36, its data colour space at 16.
    if (size >= 132 && std::memcmp(data + 36, "acsp", 4) == 0 && size <= 0xFFFFFFFFu) {
      handle = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
    }
    fz_drop_buffer(ctx, stream);
    if (handle == nullptr) continue;
    if (ChannelsOf(handle) != channels) {
      cmsCloseProfile(handle);
      continue;
    }
    if (identity[channels] == 0) identity[channels] = TryIdentityFunction(ctx, doc, channels);
    const int number = static_cast<int>(impl_->own.size()) + 1;
    if (identity[channels] == 0 ||
        !TryMarkProfile(ctx, doc, num, number, channels, identity[channels])) {
      cmsCloseProfile(handle);
      continue;
    }
    impl_->own.push_back({handle, channels});
  }
}

Managed DocumentColours::ToRgb(fz_context* ctx, fz_colorspace* cs, const float* colour,
                               fz_color_params params, float rgb[3]) const {
  if (cs == nullptr || colour == nullptr || cs->n < 1 || cs->n > FZ_MAX_COLORS) return Managed::kNo;
  float values[FZ_MAX_COLORS];
  std::copy(colour, colour + cs->n, values);
  const int number = impl_->Resolve(ctx, cs, values);
  if (number == -2) return Managed::kNoProfile;
  if (number < 0) return Managed::kNo;
  const cmsHTRANSFORM transform = impl_->Transform(number, 16, params);
  if (transform == nullptr) return Managed::kNo;
  const int channels = impl_->ProfileOf(number)->channels;
  cmsUInt16Number in[4] = {0, 0, 0, 0};
  cmsUInt16Number out[3] = {0, 0, 0};
  for (int i = 0; i < channels; ++i) {
    const float v = std::isnan(values[i]) ? 0.0f : std::clamp(values[i], 0.0f, 1.0f);
    in[i] = static_cast<cmsUInt16Number>(std::lround(v * 65535.0f));
  }
  cmsDoTransform(transform, in, out, 1);
  for (int i = 0; i < 3; ++i) rgb[i] = out[i] / 65535.0f;
  return Managed::kConverted;
}

Managed DocumentColours::ToRgbPixmap(fz_context* ctx, fz_pixmap* pixmap, fz_color_params params,
                                     fz_pixmap** rgb) const {
  *rgb = nullptr;
  fz_colorspace* cs = fz_pixmap_colorspace(ctx, pixmap);
  if (cs == nullptr) return Managed::kNo;
  const int number = impl_->Terminal(ctx, cs);
  if (number == -2) return Managed::kNoProfile;
  if (number < 0) return Managed::kNo;
  if (fz_colorspace_is_cmyk(ctx, cs) || MarkedProfile(ctx, cs) == number) {
    return impl_->ConvertPixmap(ctx, number, pixmap, params, rgb);
  }
  return impl_->ConvertEachPixel(ctx, *this, pixmap, params, rgb);
}

fz_colorspace* DocumentColours::ShadingTarget(fz_context* ctx, fz_colorspace* cs) const {
  const int number = impl_->Terminal(ctx, cs);
  if (number < 0) return nullptr;
  switch (impl_->ProfileOf(number)->channels) {
    case 1:
      return fz_device_gray(ctx);
    case 3:
      return fz_device_rgb(ctx);
    default:
      return fz_device_cmyk(ctx);
  }
}

Managed DocumentColours::ShadingToRgb(fz_context* ctx, fz_colorspace* cs, fz_pixmap* painted,
                                      fz_color_params params, fz_pixmap** rgb) const {
  *rgb = nullptr;
  const int number = impl_->Terminal(ctx, cs);
  if (number < 0) return Managed::kNo;
  return impl_->ConvertPixmap(ctx, number, painted, params, rgb);
}

std::string DocumentColours::NoProfileMessage() {
  return "no CMYK colour profile is installed (Debian's libgs-common installs one), so CMYK "
         "colours print without colour management";
}

}  // namespace vq::input
