/*
 * Keeps a picture of each page as it prints and turns such pictures into PNG files and back. Each
 * call of Add lays one surface area over the page's stored picture, so successive bands gather
 * there. Encoding and decoding work on a single picture and share no state; they report failure by
 * an empty string or by false.
 */
#include "render/PageImage.h"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vq::host::render {
namespace {

// Frees the context on every return path, so the early exits below need no cleanup of their own.
struct ContextFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

bool IsWhite(const BYTE* pixel, int channels) {
  for (int c = 0; c < channels; ++c) {
    if (pixel[c] != 0xFF) return false;
  }
  return true;
}

}  // namespace

// The first call for a page fixes its size and channels. Later surfaces for that page must match
// them, since the offsets below use the stored width and channel count.
void PageImages::Add(LONG page, const PageSurface& surface, const RECTL& area) {
  PageImage& image = pages_[page];
  if (image.pixels.empty()) {
    image.width = surface.width();
    image.height = surface.height();
    image.channels = surface.channels();
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * image.channels, 0xFF);
  }
  const RECTL r = Intersect(area, surface.BandRect());
  // x and y are page coordinates: Pixel() subtracts the band's top while the picture is indexed by
  // the full page row, which puts each band at its own height.
  for (LONG y = r.top; y < r.bottom; ++y) {
    for (LONG x = r.left; x < r.right; ++x) {
      const BYTE* from = surface.Pixel(x, y);
      BYTE* to = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * image.channels;
      if (!surface.colour()) {
        // The printer prints grey through the halftone: black or nothing.
        if (surface.DitherBlack(from[0], x, y)) to[0] = 0;
      } else if (!IsWhite(from, 3)) {
        std::copy_n(from, 3, to);
      }
    }
  }
}

std::string EncodePng(const PageImage& image) {
  Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (ctx == nullptr) return {};
  // Has to be set before encoding: the library then gathers the file in memory, where
  // spng_get_png_buffer finds it.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(image.width);
  ihdr.height = static_cast<std::uint32_t>(image.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = image.channels == 3 ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_GRAYSCALE;
  if (spng_set_ihdr(ctx.get(), &ihdr) != 0) return {};
  // SPNG_FMT_PNG takes the pixels as the header describes them, so their size must be exactly
  // width x height x channels.
  if (spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0) {
    return {};
  }
  size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &size, &error);
  if (buffer == nullptr || error != 0) return {};
  std::string out(static_cast<const char*>(buffer), size);
  // The library hands over ownership of the malloc'ed buffer, so it is freed here once copied.
  std::free(buffer);
  return out;
}

bool DecodePng(std::string_view file, int channels, PageImage* image, std::string* error) {
  const auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what;
    return false;
  };
  Context ctx(spng_ctx_new(0));
  if (ctx == nullptr) return fail("no PNG decoder");
  spng_set_png_buffer(ctx.get(), file.data(), file.size());
  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(ctx.get(), &ihdr); e != 0) return fail(spng_strerror(e));
  // The limit counts the four RGBA bytes of the decode buffer whatever `channels` is, and is
  // checked before anything is allocated from the header's sizes. At 512 MiB it admits 134,217,728
  // pixels.
  const std::uint64_t bytes = std::uint64_t{ihdr.width} * ihdr.height * 4;
  if (bytes > kMaxSurfaceBytes) return fail("PNG too large");
  size_t size = 0;
  if (int e = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size); e != 0)
    return fail(spng_strerror(e));
  std::vector<BYTE> rgba(size);
  if (int e = spng_decode_image(ctx.get(), rgba.data(), size, SPNG_FMT_RGBA8, 0); e != 0)
    return fail(spng_strerror(e));
  // `image` is written only from here on, so a failed decode leaves the caller's picture as it
  // was.
  image->width = static_cast<LONG>(ihdr.width);
  image->height = static_cast<LONG>(ihdr.height);
  image->channels = channels;
  image->pixels.resize(static_cast<size_t>(image->width) * image->height * channels);
  for (size_t i = 0, n = static_cast<size_t>(image->width) * image->height; i < n; ++i) {
    const BYTE* p = rgba.data() + i * 4;
    BYTE* out = image->pixels.data() + i * channels;
    if (channels == 3) {
      std::copy_n(p, 3, out);
    } else {
      // The weights add up to 1000, so white stays 255; pure red gives 76245 / 1000 = 76. Alpha is
      // dropped in both branches.
      out[0] = static_cast<BYTE>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
    }
  }
  return true;
}

}  // namespace vq::host::render
