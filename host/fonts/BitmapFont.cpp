#include "fonts/BitmapFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fonts/TrueTypeFont.h"

namespace vq::host::fonts {
namespace {

void Set16(std::string* out, size_t at, std::int64_t value) {
  const auto v = static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, -32768, 65535));
  (*out)[at] = static_cast<char>(v >> 8 & 0xFF);
  (*out)[at + 1] = static_cast<char>(v & 0xFF);
}

constexpr size_t kHeaderBytes = 68;
constexpr size_t kDescriptorBytes = 16;

}  // namespace

std::string BitmapHeaderCommand(const std::string& name, LONG emPixels, LONG dpi) {
  std::string header(kHeaderBytes, '\0');
  Set16(&header, 0, kHeaderBytes);
  header[2] = 20;                    // format: bitmap at a stated resolution
  header[3] = 2;                     // every code 0 to 255 may carry a character
  Set16(&header, 6, emPixels);       // baseline below the cell's top
  Set16(&header, 8, 2 * emPixels);   // cell width
  Set16(&header, 10, 2 * emPixels);  // cell height
  header[13] = 1;                    // proportional
  Set16(&header, 14, 629);           // symbol set 19U; the characters carry their glyphs
  Set16(&header, 16, 2 * emPixels);  // pitch, quarter dots
  Set16(&header, 18, 4 * emPixels);  // height, quarter dots
  Set16(&header, 20, emPixels / 2);  // x-height
  Set16(&header, 32, emPixels);      // text height
  Set16(&header, 34, emPixels / 2);  // text width
  Set16(&header, 36, 0);
  Set16(&header, 38, 255);
  std::memcpy(header.data() + 48, name.data(), std::min<size_t>(name.size(), 16));
  Set16(&header, 64, dpi);
  Set16(&header, 66, dpi);
  return "\x1b)s" + std::to_string(kHeaderBytes) + "W" + header;
}

bool BitmapCharacterCommand(FONTOBJ* font, HGLYPH glyph, std::uint32_t code, std::string* out,
                            std::int32_t* quarterDots) {
  HGLYPH handle = glyph;
  PVOID data = nullptr;
  if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, &data) != 1 || data == nullptr)
    return false;
  const auto* glyphData = static_cast<const GLYPHDATA*>(data);
  const GLYPHBITS* bits = glyphData->gdf.pgb;
  if (bits == nullptr) return false;
  const LONG width = bits->sizlBitmap.cx, height = bits->sizlBitmap.cy;
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return false;
  const size_t stride = (static_cast<size_t>(width) + 7) / 8;
  const size_t rows = stride * static_cast<size_t>(height);
  if (rows + kDescriptorBytes > kMaxCharacterCommandBytes) return false;
  *quarterDots = static_cast<std::int32_t>(std::lround(glyphData->fxD / 4.0));
  std::string body(kDescriptorBytes, '\0');
  body[0] = 4;                          // format: bitmap
  body[1] = 0;                          // not a continuation
  body[2] = 14;                         // descriptor size
  body[3] = 1;                          // class: uncompressed bitmap
  Set16(&body, 6, bits->ptlOrigin.x);   // left offset
  Set16(&body, 8, -bits->ptlOrigin.y);  // top offset, above the baseline
  Set16(&body, 10, width);
  Set16(&body, 12, height);
  Set16(&body, 14, std::clamp<std::int32_t>(*quarterDots, 0, 32767));
  body.append(reinterpret_cast<const char*>(bits->aj), rows);
  *out += "\x1b*c" + std::to_string(code) + "E\x1b(s" + std::to_string(body.size()) + "W" + body;
  return true;
}

}  // namespace vq::host::fonts
