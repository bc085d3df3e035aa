#include "render/RasterSender.h"

#include <algorithm>
#include <cstdlib>

namespace vq::host::render {
namespace {

constexpr char kPushPalette[] = "\x1b*p0P";
constexpr char kPopPalette[] = "\x1b*p1P";
// Colour space RGB, direct by pixel, 8 bits for each primary.
constexpr char kConfigureRgb[] = "\x1b*v6W\x00\x03\x08\x08\x08\x08";
constexpr size_t kConfigureRgbLength = sizeof kConfigureRgb - 1;
// One plane: index 0 white, 1 black.
constexpr char kSimpleBlackAndWhite[] = "\x1b*r1U";
constexpr char kEndRaster[] = "\x1b*rC";
constexpr int kPackBits = 2;

std::string Command(const char* prefix, long long value, char final) {
  return prefix + std::to_string(value) + final;
}

bool IsData(char group, char param, char parameterized) {
  if (param == 'W') return true;  // raster rows, palettes, patterns, fonts, configurations
  return parameterized == '*' && group == 'b' && param == 'V';
}

}  // namespace

PrinterGraphicsState ScanGraphicsState(std::string_view bytes, PrinterGraphicsState state) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    if (bytes[i] != '\x1b' || i + 1 >= n) {
      ++i;
      continue;
    }
    const char kind = bytes[i + 1];
    if (kind == 'E') {
      state = PrinterGraphicsState{};
      i += 2;
      continue;
    }
    if (kind < 0x21 || kind > 0x2F || i + 2 >= n) {
      i += 2;
      continue;
    }
    const char group = bytes[i + 2];
    i += 3;
    // Value and parameter pairs; lower-case parameters continue the command, upper-case end it.
    while (i < n) {
      const size_t start = i;
      while (i < n && (bytes[i] == '+' || bytes[i] == '-' || bytes[i] == '.' ||
                       (bytes[i] >= '0' && bytes[i] <= '9'))) {
        ++i;
      }
      if (i >= n) break;
      const char raw = bytes[i];
      if (raw < 0x40 || raw > 0x7E) break;  // not a command after all
      ++i;
      const char param = static_cast<char>(raw >= 0x60 ? raw - 0x20 : raw);
      const long long value =
          std::strtoll(std::string(bytes.substr(start, i - 1 - start)).c_str(), nullptr, 10);
      if (kind == '*' && group == 'v' && param == 'N')
        state.sourceTransparency = static_cast<int>(value);
      if (kind == '*' && group == 'l' && param == 'O')
        state.logicalOperation = static_cast<int>(value);
      if (IsData(group, param, kind) && value > 0) {
        i = std::min(n, i + static_cast<size_t>(value));
      }
      if (raw < 0x60) break;
    }
  }
  return state;
}

void PackBits(const BYTE* row, size_t length, std::vector<BYTE>* out) {
  size_t i = 0;
  while (i < length) {
    // A run of three or more equal bytes is worth its two-byte form.
    size_t run = 1;
    while (i + run < length && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3 || (run == 2 && i + run == length)) {
      out->push_back(static_cast<BYTE>(257 - run));
      out->push_back(row[i]);
      i += run;
      continue;
    }
    // Literal bytes up to the next run of three.
    size_t literal = 0;
    while (i + literal < length && literal < 128) {
      if (i + literal + 2 < length && row[i + literal] == row[i + literal + 1] &&
          row[i + literal] == row[i + literal + 2]) {
        break;
      }
      ++literal;
    }
    out->push_back(static_cast<BYTE>(literal - 1));
    out->insert(out->end(), row + i, row + i + literal);
    i += literal;
  }
}

std::string EncodeRaster(const PageSurface& surface, const RECTL& area,
                         const PrinterGraphicsState& state) {
  const RECTL r = Intersect(area, surface.BandRect());
  if (IsEmpty(r)) return {};
  const LONG width = r.right - r.left;
  const bool colour = surface.colour();
  const size_t rowBytes =
      colour ? static_cast<size_t>(width) * 3 : (static_cast<size_t>(width) + 7) / 8;
  std::vector<BYTE> row(rowBytes);
  std::vector<BYTE> packed;
  std::string rows;
  LONG firstInk = -1;
  LONG blankRun = 0;
  for (LONG y = r.top; y < r.bottom; ++y) {
    size_t used = rowBytes;
    if (colour) {
      std::copy_n(surface.Pixel(r.left, y), rowBytes, row.begin());
      if (std::all_of(row.begin(), row.end(), [](BYTE b) { return b == 0xFF; })) used = 0;
    } else {
      std::fill(row.begin(), row.end(), BYTE{0});
      const BYTE* grey = surface.Pixel(r.left, y);
      for (LONG x = 0; x < width; ++x) {
        if (surface.DitherBlack(grey[x], r.left + x, y))
          row[x >> 3] |= static_cast<BYTE>(0x80u >> (x & 7));
      }
      // The printer fills a short row with index 0, white: trailing white bytes need not go.
      while (used > 0 && row[used - 1] == 0) --used;
    }
    if (used == 0) {
      if (firstInk >= 0) ++blankRun;
      continue;
    }
    if (firstInk < 0) firstInk = y;
    if (blankRun > 0) rows += Command("\x1b*b", blankRun, 'Y');
    blankRun = 0;
    packed.clear();
    PackBits(row.data(), used, &packed);
    rows += Command("\x1b*b", static_cast<long long>(packed.size()), 'W');
    rows.append(reinterpret_cast<const char*>(packed.data()), packed.size());
  }
  if (firstInk < 0) return {};

  std::string out = kPushPalette;
  if (colour) {
    out.append(kConfigureRgb, kConfigureRgbLength);
  } else {
    out += kSimpleBlackAndWhite;
  }
  const PrinterGraphicsState wanted{};
  if (state.sourceTransparency != wanted.sourceTransparency)
    out += Command("\x1b*v", wanted.sourceTransparency, 'N');
  if (state.logicalOperation != wanted.logicalOperation)
    out += Command("\x1b*l", wanted.logicalOperation, 'O');
  out += Command("\x1b*t", surface.resolution(), 'R');
  out += Command("\x1b*r", width, 'S');
  out += Command("\x1b*p", r.left, 'X');
  out += Command("\x1b*p", firstInk, 'Y');
  out += "\x1b*r1A";
  out += Command("\x1b*b", kPackBits, 'M');
  out += rows;
  out += kEndRaster;
  if (state.logicalOperation != wanted.logicalOperation)
    out += Command("\x1b*l", state.logicalOperation, 'O');
  if (state.sourceTransparency != wanted.sourceTransparency)
    out += Command("\x1b*v", state.sourceTransparency, 'N');
  out += kPopPalette;
  return out;
}

}  // namespace vq::host::render
