#include "printerstate/PrinterState.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vq::host {
namespace {

bool IsData(char group, char param, char parameterized) {
  if (param == 'W') return true;  // raster rows, palettes, patterns, fonts, configurations
  return parameterized == '*' && group == 'b' && param == 'V';
}

// The integer part of a PCL or VQ-GL/2 number ("+12", "-3.5", "."), read in place: values the
// printer would clamp saturate rather than overflow.
long long IntegerPart(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  constexpr long long kLimit = std::numeric_limits<long long>::max() / 10 - 10;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < kLimit) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// The numbers of one VQ-GL/2 instruction's parameters, up to its terminator (a semicolon, the
// next mnemonic or an escape). Missing or unreadable numbers are left out.
std::vector<long long> VectorParameters(std::string_view bytes, size_t* at) {
  std::vector<long long> values;
  size_t i = *at;
  const size_t n = bytes.size();
  while (i < n && bytes[i] != ';' && bytes[i] != '\x1b' && !IsLetter(bytes[i])) {
    if (bytes[i] == '+' || bytes[i] == '-' || bytes[i] == '.' ||
        (bytes[i] >= '0' && bytes[i] <= '9')) {
      const size_t start = i;
      while (i < n && (bytes[i] == '+' || bytes[i] == '-' || bytes[i] == '.' ||
                       (bytes[i] >= '0' && bytes[i] <= '9'))) {
        ++i;
      }
      values.push_back(IntegerPart(bytes.substr(start, i - start)));
      continue;
    }
    ++i;  // separators: commas and spaces
  }
  if (i < n && bytes[i] == ';') ++i;
  *at = i;
  return values;
}

// VQ-GL/2 from `*at` until it returns to PCL (an escape is left for the PCL scan). The
// printer keeps one transparency and one logical operation for both languages: TR is the
// source transparency (TR0 opaque, TR1 or TR alone transparent), MC the logical operation (MC0
// or MC alone the default, MC1,n the operation n), and IN and DF put both back to defaults.
// Label text and encoded polylines are skipped, so that their characters are never read as
// instructions.
void ScanVector(std::string_view bytes, size_t* at, PrinterGraphicsState* state,
                char* labelTerminator) {
  size_t i = *at;
  const size_t n = bytes.size();
  while (i < n && bytes[i] != '\x1b') {
    if (!IsLetter(bytes[i]) || i + 1 >= n || !IsLetter(bytes[i + 1])) {
      ++i;
      continue;
    }
    const char a = Upper(bytes[i]), b = Upper(bytes[i + 1]);
    i += 2;
    if ((a == 'L' && b == 'B') || (a == 'B' && b == 'L')) {
      while (i < n && bytes[i] != *labelTerminator) ++i;
      if (i < n) ++i;
      continue;
    }
    if (a == 'D' && b == 'T') {
      if (i < n && bytes[i] != ';') *labelTerminator = bytes[i++];
      while (i < n && bytes[i] != ';' && bytes[i] != '\x1b') ++i;
      continue;
    }
    if (a == 'P' && b == 'E') {
      while (i < n && bytes[i] != ';' && bytes[i] != '\x1b') ++i;
      continue;
    }
    if (a == 'C' && b == 'O') {
      while (i < n && bytes[i] == ' ') ++i;
      if (i < n && bytes[i] == '"') {
        ++i;
        while (i < n && bytes[i] != '"') ++i;
        if (i < n) ++i;
      }
      continue;
    }
    const std::vector<long long> values = VectorParameters(bytes, &i);
    if (a == 'T' && b == 'R') {
      state->sourceTransparency = !values.empty() && values[0] == 0 ? 1 : 0;
    } else if (a == 'M' && b == 'C') {
      const bool on = !values.empty() && values[0] == 1;
      state->logicalOperation = on && values.size() > 1 ? static_cast<int>(values[1])
                                                        : PrinterGraphicsState{}.logicalOperation;
    } else if ((a == 'I' && b == 'N') || (a == 'D' && b == 'F')) {
      state->sourceTransparency = PrinterGraphicsState{}.sourceTransparency;
      state->logicalOperation = PrinterGraphicsState{}.logicalOperation;
      *labelTerminator = kDefaultLabelTerminator;
    }
  }
  *at = i;
}

}  // namespace

PrinterGraphicsState ScanGraphicsState(std::string_view bytes, PrinterGraphicsState state) {
  size_t i = 0;
  const size_t n = bytes.size();
  if (state.vectorMode) ScanVector(bytes, &i, &state, &state.labelTerminator);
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
    if (kind == '%') {
      // ESC%#B enters VQ-GL/2, ESC%#A (and the universal exit, ESC%-12345X) leaves it.
      i += 2;
      while (i < n && (bytes[i] == '-' || bytes[i] == '+' || (bytes[i] >= '0' && bytes[i] <= '9')))
        ++i;
      if (i >= n) break;
      const char final = bytes[i++];
      state.vectorMode = final == 'B';
      if (state.vectorMode) ScanVector(bytes, &i, &state, &state.labelTerminator);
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
      const long long value = IntegerPart(bytes.substr(start, i - 1 - start));
      if (kind == '*' && group == 'v' && param == 'N')
        state.sourceTransparency = static_cast<int>(value);
      if (kind == '*' && group == 'l' && param == 'O')
        state.logicalOperation = static_cast<int>(value);
      if (kind == '*' && group == 'v' && param == 'S') state.foreground = static_cast<int>(value);
      if (kind == '*' && group == 'v' && param == 'T') state.pattern = static_cast<int>(value);
      if (kind == '*' && group == 'r' && param == 'F') state.presentation = static_cast<int>(value);
      if (kind == '&' && group == 'l' && param == 'S') state.duplex = static_cast<int>(value);
      if (IsData(group, param, kind) && value > 0) {
        i = std::min(n, i + static_cast<size_t>(value));
      }
      if (raw < 0x60) break;
    }
  }
  return state;
}

const PrinterGraphicsState& PrinterStateTracker::Follow(std::string_view held, size_t heldStart) {
  const size_t end = heldStart + held.size();
  if (end < scanned_) {
    // A shorter stream is another one: start again from the printer's defaults.
    scanned_ = heldStart;
    state_ = PrinterGraphicsState{};
  }
  // Bytes sent on before they were read are past reading: the state goes on from the rest.
  const size_t from = std::max(scanned_, heldStart);
  state_ = ScanGraphicsState(held.substr(from - heldStart), state_);
  scanned_ = end;
  return state_;
}

}  // namespace vq::host
