// Images of the drawing calls: PNG files beside the job file and rows written inline.

#include <spng.h>

#include <memory>

#include "jobfile/reader.h"

namespace vq::host::jobfile {

namespace {

// Beyond these a job is not a test of the driver but of the machine's memory.
constexpr std::int64_t kMaxImageSide = 1 << 15;
// Compared with the decoded size libspng reports before the buffer for it is allocated, so a small
// file that expands hugely is refused early.
constexpr size_t kMaxImageBytes = size_t{256} << 20;

// Ties the name a job writes to the BMF constant of the surface and to the bits per pixel that all
// the size arithmetic uses.
struct Format {
  std::string_view name;
  ULONG format;
  int bits;
};
constexpr Format kFormats[] = {
    {"1bpp", BMF_1BPP, 1},    {"4bpp", BMF_4BPP, 4},    {"8bpp", BMF_8BPP, 8},
    {"16bpp", BMF_16BPP, 16}, {"24bpp", BMF_24BPP, 24}, {"32bpp", BMF_32BPP, 32},
};

// Bytes of a packed row without alignment padding, the last partial byte counted whole: 10 pixels
// at 1 bit give (10 + 7) / 8 = 2.
size_t RowBytes(LONG width, int bits) {
  return (static_cast<size_t>(width) * static_cast<size_t>(bits) + 7) / 8;
}

// Rows are DWORD-aligned, as every bitmap surface keeps them.
LONG Stride(LONG width, int bits) {
  // Rounds the bits up to whole 32-bit units, then counts 4 bytes for each: 10 pixels at 24 bits
  // give 271 / 32 = 8 units, a stride of 32 for 30 bytes of pixels.
  return static_cast<LONG>((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32 * 4);
}

// Whether an image of this shape stays within the one limit of inline and file images.
bool FitsImageLimit(LONG width, LONG height, int bits) {
  return static_cast<size_t>(Stride(width, bits)) * static_cast<size_t>(height) <= kMaxImageBytes;
}

std::string TooLarge(LONG width, LONG height, std::string_view format) {
  return "a " + std::to_string(width) + " x " + std::to_string(height) + " " + std::string(format) +
         " image is larger than the " + std::to_string(kMaxImageBytes >> 20) +
         " MB an image may hold";
}

// An empty image of the given shape; `rows` from the top are copied in afterwards.
ImageSpec Blank(LONG width, LONG height, ULONG format, int bits, bool bottomUp) {
  ImageSpec image;
  image.width = width;
  image.height = height;
  image.format = format;
  image.bottomUp = bottomUp;
  image.stride = Stride(width, bits);
  // The zero fill matters beyond the pixels: callers write only the pixel bytes of a row, so the
  // padding up to the stride stays zero.
  image.bits.assign(static_cast<size_t>(image.stride) * static_cast<size_t>(height), 0);
  return image;
}

// Where the picture's row `y` (counted from the top) lies in the buffer.
std::uint8_t* RowAt(ImageSpec& image, LONG y) {
  // In a bottom-up image of height 3, picture row 0 lies in memory row 2 and picture row 2 in
  // memory row 0.
  const LONG memoryRow = image.bottomUp ? image.height - 1 - y : y;
  return image.bits.data() + static_cast<size_t>(memoryRow) * static_cast<size_t>(image.stride);
}

// Reads one palette index from a packed row of 1, 2, 4 or 8 bits per pixel; the caller keeps `x`
// inside the row.
unsigned PixelIndex(const std::uint8_t* row, LONG x, int bits) {
  if (bits == 8) return row[x];
  const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bits);
  const unsigned byte = row[bit / 8];
  // The leftmost pixel sits in the highest bits. At 4 bits, pixel 1 starts at bit 4, so the shift
  // is 8 - 4 - 4 = 0 and the low nibble is taken; pixel 0 is shifted by 4. Widths that divide 8
  // never straddle two bytes.
  return (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

std::string ByteCount(size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// Deleter for the unique_ptr in PngImage, so the context is freed on each return and also when an
// exception leaves the function.
struct SpngContext {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

}  // namespace

// The presence of "file" alone picks the source. A file image is checked against that single key,
// because its size, format and palette come from the PNG.
ImageSpec Reader::Image(const Json& value, const std::string& path) const {
  ExpectObject(value, path);
  if (value.contains("file")) {
    CheckKeys(value, path, {"file"});
    const std::string file = String(value.at("file"), Member(path, "file"));
    return PngImage(file, Member(path, "file"));
  }
  return InlineImage(value, path);
}

ImageSpec Reader::InlineImage(const Json& value, const std::string& path) const {
  CheckKeys(value, path, {"width", "height", "format", "palette", "rows", "bottomUp"});
  const auto width = static_cast<LONG>(
      Integer(Required(value, path, "width"), Member(path, "width"), 1, kMaxImageSide));
  const auto height = static_cast<LONG>(
      Integer(Required(value, path, "height"), Member(path, "height"), 1, kMaxImageSide));
  const std::string fp = Member(path, "format");
  const std::string formatName = String(Required(value, path, "format"), fp);
  const Format* format = nullptr;
  for (const auto& f : kFormats) {
    if (f.name == formatName) format = &f;
  }
  if (format == nullptr) {
    Fail(fp, "\"" + formatName +
                 "\" is not an image format (\"1bpp\", \"4bpp\", \"8bpp\", "
                 "\"16bpp\", \"24bpp\", \"32bpp\")");
  }
  bool bottomUp = false;
  if (const Json* b = Find(value, "bottomUp")) bottomUp = Bool(*b, Member(path, "bottomUp"));
  // The shape is checked against what the job holds before anything is made of it.
  if (!FitsImageLimit(width, height, format->bits)) Fail(path, TooLarge(width, height, formatName));
  const std::string rp = Member(path, "rows");
  const Json& rows = Required(value, path, "rows");
  ExpectArray(rows, rp);
  if (rows.size() != static_cast<size_t>(height)) {
    Fail(rp, "holds " + std::to_string(rows.size()) + " rows; the image is " +
                 std::to_string(height) + " high");
  }
  ImageSpec image = Blank(width, height, format->format, format->bits, bottomUp);

  const bool indexed = format->bits <= 8;
  const std::string pp = Member(path, "palette");
  if (const Json* palette = Find(value, "palette")) {
    if (!indexed) Fail(pp, "belongs to the 1bpp, 4bpp and 8bpp formats only");
    ExpectArray(*palette, pp);
    const size_t most = size_t{1} << format->bits;
    if (palette->empty() || palette->size() > most) {
      Fail(pp, "must hold 1 to " + std::to_string(most) + " colours for " + formatName);
    }
    for (size_t i = 0; i < palette->size(); ++i) {
      image.palette.push_back(Colour((*palette)[i], Index(pp, i)));
    }
  } else if (format->bits == 1) {
    image.palette = {0x000000, 0xFFFFFF};  // a mask's 0 and 1, black and white
  } else if (indexed) {
    Fail(pp, "is required for " + formatName);
  }

  const size_t rowBytes = RowBytes(width, format->bits);
  for (LONG y = 0; y < height; ++y) {
    const std::string p = Index(rp, static_cast<size_t>(y));
    const Bytes row = Hex(rows[static_cast<size_t>(y)], p);
    if (row.size() != rowBytes) {
      Fail(p, "is " + ByteCount(row.size()) + "; a " + std::to_string(width) + "-pixel " +
                  formatName + " row is " + ByteCount(rowBytes));
    }
    if (indexed) {
      for (LONG x = 0; x < width; ++x) {
        const unsigned index = PixelIndex(row.data(), x, format->bits);
        if (index >= image.palette.size()) {
          Fail(p, "pixel " + std::to_string(x) + " is index " + std::to_string(index) +
                      ", beyond the palette of " + std::to_string(image.palette.size()));
        }
      }
    }
    std::copy(row.begin(), row.end(), RowAt(image, y));
  }
  return image;
}

// Palette images keep their palette as 8bpp; everything else becomes 24bpp, or 32bpp
// premultiplied when the file has transparency, as blending surfaces hold it.
// `file` is named in messages as the job wrote it.
ImageSpec Reader::PngImage(const std::string& file, const std::string& path) const {
  const std::string bytes = NamedFile(file, path);
  const auto bad = [&](int error) {
    Fail(path, "cannot decode " + file + " as PNG: " + spng_strerror(error));
  };
  std::unique_ptr<spng_ctx, SpngContext> ctx(spng_ctx_new(0));
  if (!ctx) Fail(path, "cannot decode " + file + ": out of memory");
  int error = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  if (error == 0) error = spng_set_image_limits(ctx.get(), kMaxImageSide, kMaxImageSide);
  spng_ihdr ihdr{};
  if (error == 0) error = spng_get_ihdr(ctx.get(), &ihdr);
  if (error != 0) bad(error);
  const auto width = static_cast<LONG>(ihdr.width), height = static_cast<LONG>(ihdr.height);

  spng_trns trns{};
  const bool transparent = spng_get_trns(ctx.get(), &trns) == 0 ||
                           ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                           ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED && !transparent) {
    spng_plte plte{};
    if ((error = spng_get_plte(ctx.get(), &plte)) != 0) bad(error);
    // The file's own packing (1, 2, 4 or 8 bits) comes out as it is and is widened here.
    size_t size = 0;
    if ((error = spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size)) != 0) bad(error);
    if (size > kMaxImageBytes || !FitsImageLimit(width, height, 8)) {
      Fail(path, file + ": " + TooLarge(width, height, "8bpp"));
    }
    std::vector<std::uint8_t> packed(size);
    if ((error = spng_decode_image(ctx.get(), packed.data(), size, SPNG_FMT_PNG, 0)) != 0) {
      bad(error);
    }
    ImageSpec image = Blank(width, height, BMF_8BPP, 8, false);
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
      const auto& e = plte.entries[i];
      image.palette.push_back(e.red | e.green << 8 | static_cast<ULONG>(e.blue) << 16);
    }
    const size_t packedRow = RowBytes(width, ihdr.bit_depth);
    for (LONG y = 0; y < height; ++y) {
      const std::uint8_t* in = packed.data() + static_cast<size_t>(y) * packedRow;
      std::uint8_t* out = RowAt(image, y);
      for (LONG x = 0; x < width; ++x) {
        const unsigned index = PixelIndex(in, x, ihdr.bit_depth);
        if (index >= image.palette.size()) {
          Fail(path, file + ": pixel " + std::to_string(x) + " of row " + std::to_string(y) +
                         " is index " + std::to_string(index) + ", beyond the palette of " +
                         std::to_string(image.palette.size()));
        }
        out[x] = static_cast<std::uint8_t>(index);
      }
    }
    return image;
  }

  const int fmt = transparent ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  const int channels = transparent ? 4 : 3;
  size_t size = 0;
  if ((error = spng_decoded_image_size(ctx.get(), fmt, &size)) != 0) bad(error);
  if (size > kMaxImageBytes || !FitsImageLimit(width, height, channels * 8)) {
    Fail(path, file + ": " + TooLarge(width, height, transparent ? "32bpp" : "24bpp"));
  }
  std::vector<std::uint8_t> pixels(size);
  if ((error = spng_decode_image(ctx.get(), pixels.data(), size, fmt, SPNG_DECODE_TRNS)) != 0) {
    bad(error);
  }
  ImageSpec image = Blank(width, height, transparent ? BMF_32BPP : BMF_24BPP, channels * 8, false);
  for (LONG y = 0; y < height; ++y) {
    const std::uint8_t* in =
        pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * channels;
    std::uint8_t* out = RowAt(image, y);
    for (LONG x = 0; x < width; ++x, in += channels, out += channels) {
      const unsigned alpha = transparent ? in[3] : 255;
      const auto premultiply = [&](unsigned c) {
        return static_cast<std::uint8_t>((c * alpha + 127) / 255);
      };
      out[0] = premultiply(in[2]);
      out[1] = premultiply(in[1]);
      out[2] = premultiply(in[0]);
      if (transparent) out[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  return image;
}

}  // namespace vq::host::jobfile
