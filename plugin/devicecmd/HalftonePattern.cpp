#include "devicecmd/HalftonePattern.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/HostServices.h"
#include "core/LocalBlock.h"
#include "unidrv/devmode.h"
#include "win32/heap.h"
#include "win32/text.h"

namespace vq {
namespace {

constexpr std::u16string_view kOpenTag = u"[VQDither]";
constexpr std::u16string_view kCloseTag = u"[/VQDither]";

// Bytes of `count` patterns of width x height, each rounded up to whole four-byte units; 0 when
// the size is not representable (it could never be filled from the custom data anyway).
std::uint64_t PatternBytes(DWORD width, DWORD height, DWORD count) {
  const std::uint64_t pixels = std::uint64_t{width} * height;  // < 2^64
  const std::uint64_t one = (pixels / 4 + (pixels % 4 != 0 ? 1 : 0)) * 4;
  std::uint64_t all = 0;
  if (__builtin_mul_overflow(one, std::uint64_t{count}, &all)) return 0;
  return all;
}

// The threshold byte of one list entry: the number read as decimal digits (leading blanks and a
// sign allowed, anything else ends it, no digits read as 0), stored as 256 - v modulo 256. Only
// the value modulo 256 matters, so the digits are accumulated modulo 256 and never overflow.
BYTE ThresholdByte(std::u16string_view entry) {
  size_t i = 0;
  while (i < entry.size() && (entry[i] == u' ' || entry[i] == u'\t' || entry[i] == u'\r' ||
                              entry[i] == u'\n' || entry[i] == u'\v' || entry[i] == u'\f')) {
    ++i;
  }
  bool negative = false;
  if (i < entry.size() && (entry[i] == u'+' || entry[i] == u'-')) {
    negative = entry[i] == u'-';
    ++i;
  }
  unsigned value = 0;
  for (; i < entry.size() && entry[i] >= u'0' && entry[i] <= u'9'; ++i) {
    value = (value * 10 + static_cast<unsigned>(entry[i] - u'0')) & 0xFFu;
  }
  if (negative) value = (0u - value) & 0xFFu;
  return static_cast<BYTE>((256u - value) & 0xFFu);
}

}  // namespace

HRESULT HalftonePattern(IPrintOemDriverUni* services, PDEVOBJ devobj, PBYTE pattern, DWORD width,
                        DWORD height, DWORD count) noexcept {
  if (services == nullptr || devobj == nullptr || devobj->pPublicDM == nullptr ||
      pattern == nullptr) {
    return E_FAIL;
  }
  const std::uint64_t patternBytes = PatternBytes(width, height, count);
  if (patternBytes == 0) return E_FAIL;

  // The host's custom data: its size first, then the bytes into a block with room for a NUL.
  DWORD size = 0;
  if (!GetGpdData(services, devobj, nullptr, 0, &size) || size == 0 || size >= INT_MAX) {
    return E_FAIL;
  }
  LocalBlock data(SIZE_T{size} + 1);
  if (data.As<char>() == nullptr) return E_FAIL;
  DWORD written = 0;
  if (!GetGpdData(services, devobj, data.As<char>(), size, &written) || written != size) {
    return E_FAIL;
  }

  // Only the given length is converted: the data may hold NULs and need not end with one.
  const int units =
      MultiByteToWideChar(CP_ACP, 0, data.As<char>(), static_cast<int>(size), nullptr, 0);
  if (units <= 0) return E_FAIL;
  LocalBlock wide((SIZE_T{static_cast<unsigned>(units)} + 1) * sizeof(WCHAR));
  if (wide.As<WCHAR>() == nullptr ||
      MultiByteToWideChar(CP_ACP, 0, data.As<char>(), static_cast<int>(size), wide.As<WCHAR>(),
                          units) != units) {
    return E_FAIL;
  }
  const std::u16string_view text(wide.As<WCHAR>(), static_cast<size_t>(units));
  if (text.size() < patternBytes) return E_FAIL;

  const size_t open = text.find(kOpenTag);
  if (open == std::u16string_view::npos) return E_FAIL;
  const size_t listStart = open + kOpenTag.size();
  const size_t close = text.find(kCloseTag, listStart);
  if (close == std::u16string_view::npos) return E_FAIL;
  std::u16string_view list = text.substr(listStart, close - listStart);

  // Built aside first, so that a failure leaves the destination as it was.
  LocalBlock bytes(static_cast<SIZE_T>(patternBytes));
  BYTE* out = bytes.As<BYTE>();
  if (out == nullptr) return E_FAIL;
  bool more = !list.empty();
  for (std::uint64_t i = 0; i < patternBytes && more; ++i) {
    const size_t comma = list.find(u',');
    out[i] = ThresholdByte(list.substr(0, comma));
    if (comma == std::u16string_view::npos) {
      more = false;  // the remaining bytes have no number and stay 0
    } else {
      list.remove_prefix(comma + 1);
    }
  }

  std::memcpy(pattern, out, static_cast<size_t>(patternBytes));
  devobj->pPublicDM->dmDitherType = DMDITHER_USER;
  return S_OK;
}

}  // namespace vq
