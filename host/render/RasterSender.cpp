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
// Index 0 of the RGB palette black, and the foreground that index with the solid pattern; in
// the black-and-white palette index 1 is black.
constexpr char kBlackAtIndexZero[] = "\x1b*v0a0b0c0I";
constexpr char kSolidBlackForegroundColour[] = "\x1b*v0T\x1b*v0S";
constexpr char kSolidBlackForegroundMonochrome[] = "\x1b*v0T\x1b*v1S";
constexpr char kEndRaster[] = "\x1b*rC";
// Out of VQ-GL/2 with the PCL cursor where PCL left it, and back with the pen where the vector
// commands left it.
constexpr char kLeaveVector[] = "\x1b%0A";
constexpr char kReturnToVector[] = "\x1b%0B";
constexpr int kPackBits = 2;
constexpr int kTurnWithPage = 0;
constexpr int kDeltaRow = 3;

std::string Command(const char* prefix, long long value, char final) {
  return prefix + std::to_string(value) + final;
}

}  // namespace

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

void DeltaRow(const BYTE* row, const BYTE* seed, size_t length, std::vector<BYTE>* out) {
  size_t position = 0;  // the printer's place in the seed after the last replacement
  size_t i = 0;
  while (i < length) {
    if (row[i] == seed[i]) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < length && i - start < 8 && row[i] != seed[i]) ++i;
    const size_t count = i - start;
    size_t offset = start - position;
    out->push_back(static_cast<BYTE>(((count - 1) << 5) | std::min<size_t>(offset, 31)));
    // An offset of 31 or more goes on in bytes of 255 and a last one below it.
    if (offset >= 31) {
      offset -= 31;
      for (; offset >= 255; offset -= 255) out->push_back(255);
      out->push_back(static_cast<BYTE>(offset));
    }
    out->insert(out->end(), row + start, row + i);
    position = i;
  }
}

std::string EncodeRaster(const PageSurface& surface, const RECTL& area,
                         const PrinterGraphicsState& state, POINTL cursorOrigin) {
  const RECTL r = Intersect(area, surface.BandRect());
  if (IsEmpty(r)) return {};
  const LONG width = r.right - r.left;
  const bool colour = surface.colour();
  const size_t rowBytes =
      colour ? static_cast<size_t>(width) * 3 : (static_cast<size_t>(width) + 7) / 8;
  std::vector<BYTE> row(rowBytes);
  // The printer starts a block, and each row after skipped ones, with a seed row of zeros.
  std::vector<BYTE> seed(rowBytes, 0);
  std::vector<BYTE> packed;
  std::vector<BYTE> delta;
  std::string rows;
  LONG firstInk = -1;
  LONG lastInk = -1;
  LONG blankRun = 0;
  int method = 0;  // none chosen yet: the first row's method is sent with it
  const auto methodCommand = [](int m) { return Command("\x1b*b", m, 'M'); };
  // One row, `used` bytes of it, in the shorter of the two methods.
  const auto sendRow = [&](size_t used) {
    packed.clear();
    PackBits(row.data(), used, &packed);
    delta.clear();
    DeltaRow(row.data(), seed.data(), rowBytes, &delta);
    // A change of method costs its command: the row takes the method that sends fewer bytes.
    const size_t packedCost = packed.size() + (method == kDeltaRow ? 5 : 0);
    const size_t deltaCost = delta.size() + (method == kPackBits ? 5 : 0);
    const int wanted = deltaCost < packedCost ? kDeltaRow : kPackBits;
    if (wanted != method) rows += methodCommand(wanted);
    method = wanted;
    const std::vector<BYTE>& data = method == kDeltaRow ? delta : packed;
    rows += Command("\x1b*b", static_cast<long long>(data.size()), 'W');
    rows.append(reinterpret_cast<const char*>(data.data()), data.size());
    seed.swap(row);
  };
  for (LONG y = r.top; y < r.bottom; ++y) {
    size_t used = rowBytes;
    if (!surface.Touched(y, r.left, r.right)) {
      used = 0;  // a row nothing was drawn on since the band started is white
    } else if (colour) {
      std::copy_n(surface.Pixel(r.left, y), rowBytes, row.begin());
      if (std::all_of(row.begin(), row.end(), [](BYTE b) { return b == 0xFF; })) used = 0;
    } else {
      surface.DitherRow(r.left, y, width, row.data());
      // The printer fills a short row with index 0, white: trailing white bytes need not go.
      while (used > 0 && row[used - 1] == 0) --used;
    }
    if (used == 0) {
      if (firstInk >= 0) ++blankRun;
      continue;
    }
    if (firstInk < 0) firstInk = y;
    lastInk = y;
    if (blankRun > 0 && colour) {
      // White rows between inked ones go as rows: the first as its difference from the row
      // before, the rest as repeats of it (an empty delta row repeats the seed).
      std::vector<BYTE> inked(rowBytes, 0xFF);
      inked.swap(row);
      sendRow(rowBytes);
      for (LONG k = 1; k < blankRun; ++k) {
        if (method != kDeltaRow) rows += methodCommand(kDeltaRow);
        method = kDeltaRow;
        rows += Command("\x1b*b", 0, 'W');
      }
      row = std::move(inked);
    } else if (blankRun > 0) {
      rows += Command("\x1b*b", blankRun, 'Y');
      std::fill(seed.begin(), seed.end(), BYTE{0});
    }
    blankRun = 0;
    sendRow(used);
  }
  if (firstInk < 0) return {};

  std::string out = state.vectorMode ? kLeaveVector : "";
  // Black source pixels print through the foreground and the pattern: solid black for the
  // block, whatever text or brush colour the page selected before.
  out += SolidBlackBegin(colour);
  const PrinterGraphicsState wanted{};
  if (state.sourceTransparency != wanted.sourceTransparency)
    out += Command("\x1b*v", wanted.sourceTransparency, 'N');
  if (state.logicalOperation != wanted.logicalOperation)
    out += Command("\x1b*l", wanted.logicalOperation, 'O');
  // The surface's rows run as the page does, turned with it in landscape.
  if (state.presentation != kTurnWithPage) out += Command("\x1b*r", kTurnWithPage, 'F');
  out += Command("\x1b*t", surface.resolution(), 'R');
  out += Command("\x1b*r", width, 'S');
  out += Command("\x1b*r", lastInk - firstInk + 1, 'T');
  out += Command("\x1b*p", static_cast<long long>(r.left) - cursorOrigin.x, 'X');
  out += Command("\x1b*p", static_cast<long long>(firstInk) - cursorOrigin.y, 'Y');
  out += "\x1b*r1A";
  out += rows;
  out += kEndRaster;
  if (state.presentation != kTurnWithPage) out += Command("\x1b*r", state.presentation, 'F');
  if (state.logicalOperation != wanted.logicalOperation)
    out += Command("\x1b*l", state.logicalOperation, 'O');
  if (state.sourceTransparency != wanted.sourceTransparency)
    out += Command("\x1b*v", state.sourceTransparency, 'N');
  out += SolidBlackEnd(state);
  if (state.vectorMode) out += kReturnToVector;
  return out;
}

std::string SolidBlackBegin(bool colour) {
  std::string out = kPushPalette;
  if (colour) {
    out.append(kConfigureRgb, kConfigureRgbLength);
    out += kBlackAtIndexZero;
  } else {
    out += kSimpleBlackAndWhite;
  }
  return out + (colour ? kSolidBlackForegroundColour : kSolidBlackForegroundMonochrome);
}

std::string SolidBlackEnd(const PrinterGraphicsState& state) {
  // The page's own foreground and pattern again, chosen from its own palette.
  std::string out = kPopPalette;
  if (state.pattern != 0) out += Command("\x1b*v", state.pattern, 'T');
  if (state.foreground >= 0) out += Command("\x1b*v", state.foreground, 'S');
  return out;
}

}  // namespace vq::host::render
