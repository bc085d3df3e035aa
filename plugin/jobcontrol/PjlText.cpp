#include "jobcontrol/PjlText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

namespace vq {
namespace {

constexpr WCHAR kReplacement = u'~';
constexpr WCHAR kDoubleQuote = u'"';

struct UnitRange {
  WCHAR first;
  WCHAR last;  // inclusive
};

// What the printer's UTF-8 fonts carry. The double quote lies outside them, so a filtered
// string can always be quoted.
constexpr UnitRange kUtf8Ranges[] = {
    {0x0020, 0x0021}, {0x0023, 0x007E}, {0x00A0, 0x0217}, {0x0300, 0x0345}, {0x0360, 0x0361},
    {0x0401, 0x04F9}, {0x0EDC, 0x0EDD}, {0x1100, 0x11F9}, {0x1E00, 0x1EF9}, {0x2000, 0x2046},
    {0x20A0, 0x20AC}, {0x20D0, 0x20E1}, {0x2460, 0x24EA}, {0x3000, 0x319F}, {0x3200, 0x3243},
    {0x3260, 0x32B0}, {0x32C0, 0x33FE}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0xF900, 0xFA2D},
    {0xFF01, 0xFFEE},
};

// Code points inside the ranges that the printer's UTF-8 text still does not carry: holes in
// its fonts, invisible format characters, and the slash.
constexpr WCHAR kUtf8Exceptions[] = {
    0x0022, 0x002F, 0x01F6, 0x01F7, 0x01F8, 0x01F9, 0x040D, 0x0450, 0x045D, 0x0487, 0x0488, 0x0489,
    0x048A, 0x048B, 0x048C, 0x048D, 0x048E, 0x048F, 0x04C5, 0x04C6, 0x04C9, 0x04CA, 0x04CD, 0x04CE,
    0x04CF, 0x04EC, 0x04ED, 0x04F6, 0x04F7, 0x115A, 0x115B, 0x115C, 0x115D, 0x115E, 0x115F, 0x1160,
    0x11A3, 0x11A4, 0x11A5, 0x11A6, 0x11A7, 0x1E9C, 0x1E9D, 0x1E9E, 0x1E9F, 0x200B, 0x200C, 0x200D,
    0x200E, 0x200F, 0x2028, 0x2029, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x202F, 0x3038, 0x3039,
    0x303A, 0x303B, 0x303C, 0x303D, 0x303E, 0x3040, 0x3095, 0x3096, 0x3097, 0x3098, 0x309F, 0x30A0,
    0x30FF, 0x3100, 0x3101, 0x3102, 0x3103, 0x3104, 0x312D, 0x312E, 0x312F, 0x3130, 0x3165, 0x318F,
    0x321D, 0x321E, 0x321F, 0x327C, 0x327D, 0x327E, 0x32CC, 0x32CD, 0x32CE, 0x32CF, 0x32FF, 0x3377,
    0x3378, 0x3379, 0x337A, 0x33DE, 0x33DF, 0xFF5F, 0xFF60, 0xFFBF, 0xFFC0, 0xFFC1, 0xFFC8, 0xFFC9,
    0xFFD0, 0xFFD1, 0xFFD8, 0xFFD9, 0xFFDD, 0xFFDE, 0xFFDF, 0xFFE7,
};

constexpr bool StrictlyAscending(const WCHAR* begin, const WCHAR* end) {
  for (const WCHAR* at = begin; at + 1 < end; ++at) {
    if (!(at[0] < at[1])) return false;
  }
  return true;
}

constexpr bool RangesAscending() {
  for (size_t i = 0; i < std::size(kUtf8Ranges); ++i) {
    if (kUtf8Ranges[i].first > kUtf8Ranges[i].last) return false;
    if (i > 0 && kUtf8Ranges[i - 1].last >= kUtf8Ranges[i].first) return false;
  }
  return true;
}

// The lookup is a binary search, so the list must stay sorted.
static_assert(std::size(kUtf8Exceptions) == 116);
static_assert(StrictlyAscending(std::begin(kUtf8Exceptions), std::end(kUtf8Exceptions)));
static_assert(RangesAscending());

enum class CharacterSet { kUtf8, kEightBit, kSevenBit };

CharacterSet SetFor(const WCHAR* encodingName) {
  if (encodingName == nullptr) return CharacterSet::kSevenBit;
  const std::u16string_view name(encodingName);
  if (name == u"UTF8") return CharacterSet::kUtf8;
  if (name == u"8bitEncoding") return CharacterSet::kEightBit;
  // "7bitEncoding", and the sets the printer's UTF-8 subset and an unknown encoding can rely on.
  return CharacterSet::kSevenBit;
}

bool InUtf8Set(WCHAR unit) {
  const bool inRange =
      std::any_of(std::begin(kUtf8Ranges), std::end(kUtf8Ranges),
                  [unit](UnitRange r) { return unit >= r.first && unit <= r.last; });
  return inRange &&
         !std::binary_search(std::begin(kUtf8Exceptions), std::end(kUtf8Exceptions), unit);
}

bool Allowed(CharacterSet set, WCHAR unit) {
  switch (set) {
    case CharacterSet::kUtf8:
      return InUtf8Set(unit);
    case CharacterSet::kEightBit:
      return unit >= 0x20 && unit <= 0xFF && unit != kDoubleQuote;
    case CharacterSet::kSevenBit:
      break;
  }
  return unit >= 0x20 && unit <= 0x7E && unit != kDoubleQuote;
}

}  // namespace

bool FilterPjlText(WCHAR* text, const WCHAR* encodingName) noexcept {
  if (text == nullptr) return false;
  const CharacterSet set = SetFor(encodingName);
  bool replaced = false;
  bool onlyReplacements = true;
  WCHAR* at = text;
  for (; *at != 0; ++at) {
    if (!Allowed(set, *at)) {
      *at = kReplacement;
      replaced = true;
    }
    if (*at != kReplacement) onlyReplacements = false;
  }
  // A name that is nothing but replacement marks tells the printer nothing; an empty one lets
  // the caller fall back to its default. A name the user wrote as tildes is left alone.
  if (replaced && onlyReplacements) text[0] = 0;
  return replaced;
}

size_t Utf8PrefixLength(const char* text, size_t length, size_t limit) noexcept {
  if (length <= limit) return length;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

bool AppendPjlLine(char* piece, size_t size, const char* head, const char* field, size_t fieldBytes,
                   const char* tail, bool utf8, size_t reserve) noexcept {
  if (piece == nullptr || size == 0) return false;
  const size_t used = strnlen(piece, size - 1);
  const size_t headBytes = std::strlen(head), tailBytes = std::strlen(tail);
  if (used + headBytes + tailBytes > size - 1) return false;
  const size_t left = size - 1 - used - headBytes - tailBytes;
  const size_t room = left > reserve ? left - reserve : 0;
  const size_t kept = utf8 ? Utf8PrefixLength(field, fieldBytes, room) : std::min(fieldBytes, room);
  char* at = piece + used;
  std::memcpy(at, head, headBytes);
  std::memcpy(at + headBytes, field, kept);
  std::memcpy(at + headBytes + kept, tail, tailBytes);
  at[headBytes + kept + tailBytes] = 0;
  return true;
}

}  // namespace vq
