/*
 * Builds the PCL commands of a bitmap soft font: one header, then a command for each glyph. A
 * glyph's bits come from FONTOBJ_cGetGlyphs, pass through Upright, are run-length coded where that
 * is shorter, and are appended to the caller's string behind a 16-byte descriptor. Nothing is kept
 * between calls and the commands carry no font id, so the caller must choose the font for download
 * first and send its header before its characters.
 */
#include "fonts/BitmapFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

#include "fonts/TrueTypeFont.h"

namespace vq::host::fonts {
namespace {

// Stores a field high byte first. The clamp spans the signed and the unsigned 16-bit range, so one
// helper serves both: -3 goes as FF FD, and 70000 is held at 65535 instead of wrapping. The string
// must already reach past at + 1.
void Set16(std::string* out, size_t at, std::int64_t value) {
  const auto v = static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, -32768, 65535));
  (*out)[at] = static_cast<char>(v >> 8 & 0xFF);
  (*out)[at + 1] = static_cast<char>(v & 0xFF);
}

constexpr size_t kHeaderBytes = 68;
constexpr size_t kDescriptorBytes = 16;

}  // namespace

// The cell and text measures derive from the em: at 100 pixels the cell is 200 by 200, and the
// pitch of 200 and height of 400 quarter dots mean 50 and 100 dots. Fields not set here stay zero.
std::string BitmapHeaderCommand(const std::string& name, LONG emPixels, LONG dpi,
                                std::uint16_t symbolSet) {
  std::string header(kHeaderBytes, '\0');
  Set16(&header, 0, kHeaderBytes);
  header[2] = 20;                    // format: bitmap at a stated resolution
  header[3] = 2;                     // every code 0 to 255 may carry a character
  Set16(&header, 6, emPixels);       // baseline below the cell's top
  Set16(&header, 8, 2 * emPixels);   // cell width
  Set16(&header, 10, 2 * emPixels);  // cell height
  header[13] = 1;                    // proportional
  Set16(&header, 14, symbolSet);
  Set16(&header, 16, 2 * emPixels);  // pitch, quarter dots
  Set16(&header, 18, 4 * emPixels);  // height, quarter dots
  Set16(&header, 20, emPixels / 2);  // x-height
  Set16(&header, 32, emPixels);      // text height
  Set16(&header, 34, emPixels / 2);  // text width
  Set16(&header, 36, 0);
  Set16(&header, 38, 255);
  // The name has bytes 48 to 63; a longer one is cut so that it cannot run into the resolution at
  // 64.
  std::memcpy(header.data() + 48, name.data(), std::min<size_t>(name.size(), 16));
  Set16(&header, 64, dpi);
  Set16(&header, 66, dpi);
  return "\x1b)s" + std::to_string(kHeaderBytes) + "W" + header;
}

UprightBitmap Upright(const GLYPHBITS& bits, int quarters) {
  const LONG w = bits.sizlBitmap.cx, h = bits.sizlBitmap.cy;
  const size_t stride = (static_cast<size_t>(w) + 7) / 8;
  UprightBitmap upright;
  // The mask folds whole turns away, so 4 is handled like 0 and the rows are copied as they are.
  if ((quarters & 3) == 0) {
    const BYTE* rows = bits.aj;
    upright.origin = bits.ptlOrigin;
    upright.size = bits.sizlBitmap;
    upright.rows.assign(rows, rows + stride * static_cast<size_t>(std::max<LONG>(h, 0)));
    return upright;
  }
  const auto turn = [quarters](long long u, long long v) { return TurnedOnPage(u, v, quarters); };
  // The upright box: the page box turned back, which is the page box turned three times more.
  long long left = 0, top = 0, right = 0, bottom = 0;
  bool first = true;
  for (const long long x :
       {static_cast<long long>(bits.ptlOrigin.x), static_cast<long long>(bits.ptlOrigin.x) + w}) {
    for (const long long y :
         {static_cast<long long>(bits.ptlOrigin.y), static_cast<long long>(bits.ptlOrigin.y) + h}) {
      long long u = x, v = y;
      for (int k = 0; k < (4 - (quarters & 3)) % 4; ++k) std::tie(u, v) = std::pair(-v, u);
      left = first ? u : std::min(left, u);
      right = first ? u : std::max(right, u);
      top = first ? v : std::min(top, v);
      bottom = first ? v : std::max(bottom, v);
      first = false;
    }
  }
  upright.origin = {static_cast<LONG>(left), static_cast<LONG>(top)};
  upright.size = {static_cast<LONG>(right - left), static_cast<LONG>(bottom - top)};
  const size_t rowBytes = (static_cast<size_t>(upright.size.cx) + 7) / 8;
  upright.rows.assign(rowBytes * static_cast<size_t>(upright.size.cy), 0);
  for (LONG r = 0; r < upright.size.cy; ++r) {
    for (LONG c = 0; c < upright.size.cx; ++c) {
      // Pixel centres in doubled coordinates stay whole.
      const auto [x, y] = turn(2 * (left + c) + 1, 2 * (top + r) + 1);
      // The centres are odd and stay odd when negated, so x - 1 halves exactly, even below zero.
      // In a half turn, column 3 has centre 7, which turns to -7 and gives -4, the pixel from -4
      // to -3.
      const long long i = (x - 1) / 2 - bits.ptlOrigin.x, j = (y - 1) / 2 - bits.ptlOrigin.y;
      // A centre outside the source bitmap leaves its bit white and keeps the read in bounds.
      if (i < 0 || j < 0 || i >= w || j >= h) continue;
      if (bits.aj[static_cast<size_t>(j) * stride + static_cast<size_t>(i / 8)] & (0x80 >> (i % 8)))
        upright.rows[static_cast<size_t>(r) * rowBytes + static_cast<size_t>(c / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (c % 8));
    }
  }
  return upright;
}

// Rows carry no end mark: a row is over when its runs add up to the width. A single row of 300
// black pixels gives 0 (no repeats), 0 (no white), 255, 0, 45.
std::string CompressedRows(const UprightBitmap& bitmap) {
  const size_t width = static_cast<size_t>(std::max<LONG>(bitmap.size.cx, 0));
  const size_t rowBytes = (width + 7) / 8;
  const size_t height = static_cast<size_t>(std::max<LONG>(bitmap.size.cy, 0));
  std::string out;
  for (size_t row = 0; row < height;) {
    const std::uint8_t* bits = bitmap.rows.data() + row * rowBytes;
    // The rows after it that are the same go as its repeat count.
    size_t repeats = 0;
    // The count is one byte, so a group holds at most 256 rows: 400 equal rows go as counts 255
    // and 143.
    while (repeats < 255 && row + repeats + 1 < height &&
           std::equal(bits, bits + rowBytes, bits + (repeats + 1) * rowBytes)) {
      ++repeats;
    }
    out.push_back(static_cast<char>(repeats));
    // Runs of white and black pixels in turn, white first; a run longer than 255 goes as 255,
    // an empty run of the other colour and the rest.
    bool black = false;
    for (size_t x = 0; x < width;) {
      size_t run = 0;
      // A run is empty only when the row begins with black; later passes start on a pixel of the
      // colour they look for, so the loop moves on.
      while (x + run < width && ((bits[(x + run) / 8] >> (7 - (x + run) % 8) & 1) != 0) == black)
        ++run;
      x += run;
      while (run > 255) {
        out.push_back(static_cast<char>(255));
        out.push_back('\0');
        run -= 255;
      }
      out.push_back(static_cast<char>(run));
      black = !black;
    }
    row += repeats + 1;
  }
  return out;
}

bool BitmapCharacterCommand(const UprightBitmap& bitmap, std::int32_t quarterDots,
                            std::uint32_t code, BitmapClass wanted, std::string* out) {
  const LONG width = bitmap.size.cx, height = bitmap.size.cy;
  // The row buffer must match the size exactly, because compression walks it by width and height
  // without further checks.
  if (width < 1 || height < 1 || width > 16384 || height > 16384 ||
      bitmap.rows.size() != (static_cast<size_t>(width) + 7) / 8 * static_cast<size_t>(height)) {
    return false;
  }
  std::string compressed;
  if (wanted != BitmapClass::Uncompressed) compressed = CompressedRows(bitmap);
  const bool compress = wanted == BitmapClass::Compressed ||
                        (wanted == BitmapClass::Smaller && compressed.size() < bitmap.rows.size());
  const size_t bytes = compress ? compressed.size() : bitmap.rows.size();
  // The limit covers the descriptor as well as the data. Nothing has been appended yet, so a
  // refusal leaves the output unchanged.
  if (bytes + kDescriptorBytes > kMaxCharacterCommandBytes) return false;
  std::string body(kDescriptorBytes, '\0');
  body[0] = 4;                        // format: bitmap
  body[1] = 0;                        // not a continuation
  body[2] = 14;                       // descriptor size
  body[3] = compress ? 2 : 1;         // class: run-length compressed or plain bitmap
  Set16(&body, 6, bitmap.origin.x);   // left offset
  Set16(&body, 8, -bitmap.origin.y);  // top offset, above the baseline
  Set16(&body, 10, width);
  Set16(&body, 12, height);
  Set16(&body, 14, std::clamp<std::int32_t>(quarterDots, 0, 32767));
  if (compress) {
    body += compressed;
  } else {
    body.append(reinterpret_cast<const char*>(bitmap.rows.data()), bitmap.rows.size());
  }
  *out += "\x1b*c" + std::to_string(code) + "E\x1b(s" + std::to_string(body.size()) + "W" + body;
  return true;
}

// The advance fxD is in sixteenths of a pixel, so a quarter of it is quarter dots: 201 gives
// 50.25, rounded to 50. The advance and the box are written before the last size check, so they
// may be set even when the answer is false.
bool BitmapCharacterCommand(FONTOBJ* font, HGLYPH glyph, int quarters, std::uint32_t code,
                            std::string* out, std::int32_t* quarterDots, RECTL* box) {
  HGLYPH handle = glyph;
  PVOID data = nullptr;
  if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, &data) != 1 || data == nullptr)
    return false;
  const auto* glyphData = static_cast<const GLYPHDATA*>(data);
  const GLYPHBITS* bits = glyphData->gdf.pgb;
  if (bits == nullptr) return false;
  if (bits->sizlBitmap.cx < 1 || bits->sizlBitmap.cy < 1 || bits->sizlBitmap.cx > 16384 ||
      bits->sizlBitmap.cy > 16384) {
    return false;
  }
  *quarterDots = static_cast<std::int32_t>(std::lround(glyphData->fxD / 4.0));
  // The printer turns the characters with its print direction: they go upright.
  const UprightBitmap upright = Upright(*bits, quarters);
  *box = {upright.origin.x, upright.origin.y, upright.origin.x + upright.size.cx,
          upright.origin.y + upright.size.cy};
  return BitmapCharacterCommand(upright, *quarterDots, code, BitmapClass::Smaller, out);
}

}  // namespace vq::host::fonts
