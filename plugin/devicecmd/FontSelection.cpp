#include "devicecmd/FontSelection.h"

#include <cstdint>
#include <cstdlib>

#include "core/HostServices.h"
#include "win32/strsafe.h"

namespace vq {
namespace {

// The assembled command never exceeds this; a longer one is refused whole rather than cut,
// since a cut selection command would leave the printer waiting for the rest of it.
constexpr size_t kCommandBytes = 100;
// The printer description's templates are addressed with an 8-bit position.
constexpr DWORD kMaxTemplateBytes = 255;
// The font object reports sizes in 1/1200 inch; a point is 1/72 inch.
constexpr float kPointsPerUnit = 0.06f;
constexpr LONG kUnitsPerInch = 1200;

class CommandBuffer {
 public:
  bool Append(const char* bytes, size_t length) {
    if (length > kCommandBytes - used_) return false;
    for (size_t i = 0; i < length; ++i) bytes_[used_ + i] = bytes[i];
    used_ += length;
    return true;
  }
  bool Append(char byte) { return Append(&byte, 1); }
  // A number written with two decimals, as the printer reads sizes and pitches.
  bool AppendNumber(double value) {
    char text[48];
    if (FAILED(StringCchPrintfA(text, sizeof text, "%.2f", value))) return false;
    size_t length = 0;
    if (FAILED(StringCchLengthA(text, sizeof text, &length))) return false;
    return Append(text, length);
  }

  const char* data() const { return bytes_; }
  size_t size() const { return used_; }

 private:
  char bytes_[kCommandBytes] = {};
  size_t used_ = 0;
};

// One standard variable of the font; false when the font object does not answer.
bool FontVariable(PUNIFONTOBJ font, DWORD id, LONG* value) {
  if (font == nullptr || font->pfnGetInfo == nullptr) return false;
  GETINFO_STDVAR request{};
  request.dwSize = sizeof request;
  request.dwNumOfVariable = 1;
  request.StdVar[0].dwStdVarID = id;
  DWORD needed = 0;
  if (!font->pfnGetInfo(font, UFO_GETINFO_STDVARIABLE, &request, sizeof request, &needed)) {
    return false;
  }
  *value = request.StdVar[0].lStdVariable;
  return true;
}

// The height in points, computed in single precision as the printer description expects.
bool AppendPointSize(CommandBuffer& out, PUNIFONTOBJ font) {
  LONG height = 0;
  if (!FontVariable(font, FNT_INFO_FONTHEIGHT, &height)) return false;
  const float points = static_cast<float>(height) * kPointsPerUnit;
  return out.AppendNumber(points);
}

// number * numerator / denominator rounded half away from zero, -1 for a zero denominator.
LONG MulDivRounded(LONG number, LONG numerator, LONG denominator) {
  if (denominator == 0) return -1;
  const std::int64_t product = std::int64_t{number} * numerator;
  const std::int64_t magnitude =
      (std::llabs(product) + std::llabs(denominator) / 2) / std::llabs(std::int64_t{denominator});
  return static_cast<LONG>((product < 0) != (denominator < 0) ? -magnitude : magnitude);
}

// The pitch in characters per inch, rounded to a whole number. A font without a width has no
// pitch: refused rather than written as a nonsense value.
bool AppendPitch(CommandBuffer& out, PUNIFONTOBJ font) {
  LONG width = 0;
  if (!FontVariable(font, FNT_INFO_FONTWIDTH, &width) || width == 0) return false;
  return out.AppendNumber(MulDivRounded(kUnitsPerInch, 1, width));
}

bool MatchesIgnoringCase(const BYTE* bytes, const char* upperWord, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    BYTE b = bytes[i];
    if (b >= 'a' && b <= 'z') b = static_cast<BYTE>(b - 'a' + 'A');
    if (b != static_cast<BYTE>(upperWord[i])) return false;
  }
  return true;
}

}  // namespace

HRESULT SendFontCmd(PDEVOBJ devobj, PUNIFONTOBJ font, PFINVOCATION invocation) noexcept {
  if (invocation == nullptr) return E_FAIL;
  const DWORD length = invocation->dwCount;
  const BYTE* command = invocation->pubCommand;
  if (length == 0) return S_OK;
  if (command == nullptr || length > kMaxTemplateBytes) return E_FAIL;

  static constexpr char kHeightWord[] = "HEIGHT";
  constexpr size_t kHeightLength = sizeof kHeightWord - 1;

  CommandBuffer out;
  for (DWORD i = 0; i < length; ++i) {
    if (command[i] != '#') {
      if (!out.Append(static_cast<char>(command[i]))) return E_FAIL;
      continue;
    }
    const DWORD rest = length - i - 1;  // bytes after the '#'
    const BYTE* next = command + i + 1;
    if (rest >= kHeightLength && MatchesIgnoringCase(next, kHeightWord, kHeightLength)) {
      if (!AppendPointSize(out, font)) return E_FAIL;
      i += kHeightLength;  // the word is replaced, not copied
    } else if (rest >= 1 && (*next == 'V' || *next == 'v')) {
      // The letter stays: it is the command's own terminator and is copied next.
      if (!AppendPointSize(out, font)) return E_FAIL;
    } else if (rest >= 1 && (*next == 'H' || *next == 'h')) {
      if (!AppendPitch(out, font)) return E_FAIL;
    } else {
      return E_FAIL;
    }
  }

  if (out.size() == 0) return S_OK;
  const DWORD size = static_cast<DWORD>(out.size());
  return WriteSpoolViaProcs(devobj, out.data(), size) == size ? S_OK : E_FAIL;
}

}  // namespace vq
