// Code pages of the simulated machine. Every conversion, whether through the platform's entry
// points or the vq:: helpers, runs through the same decoder and encoder of each code page.
#include "win32/text.h"

#include <climits>
#include <cstring>
#include <optional>

#include "environment.h"
#include "win32/errors.h"

namespace {

// Stands in for input that has no valid decoding, and for a lone surrogate when encoding to UTF-8.
constexpr char16_t kReplacement = 0xFFFD;
constexpr UINT kCodePageWindows1252 = 1252;
constexpr UINT kCodePageUsAscii = 20127;
constexpr UINT kCodePageLatin1 = 28591;

// The closed set of encodings that the decoder and encoder switch on. A new code page needs an
// entry here, a case in ResolveCodePage, and a branch in both Decode and Encode.
enum class Charset { kWindows1252, kUtf8, kUsAscii, kLatin1 };

// Maps a code page number to its charset, or to no value for a number that is not handled, which
// each caller turns into its own failure. CP_ACP is replaced once by the machine's own code page,
// so that setting must itself be one of the four numbers below for CP_ACP to resolve.
std::optional<Charset> ResolveCodePage(UINT codePage) {
  if (codePage == CP_ACP) codePage = GetACP();
  switch (codePage) {
    case kCodePageWindows1252:
      return Charset::kWindows1252;
    case CP_UTF8:
      return Charset::kUtf8;
    case kCodePageUsAscii:
      return Charset::kUsAscii;
    case kCodePageLatin1:
      return Charset::kLatin1;
    default:
      return std::nullopt;
  }
}

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five bytes it leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the same value, so that every
// byte survives a round trip.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// The inverse of the table above. Outside 0x80..0x9F the unit is its own byte; otherwise the table
// is searched and the index gives the byte: U+2122 sits at index 25, so it becomes 0x99. U+0081 is
// in the table and encodes, while U+0080 is not and yields no value.
std::optional<unsigned char> EncodeWindows1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (unsigned i = 0; i < 32; ++i) {
    if (kWindows1252High[i] == c) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

// Appends one unit, or a surrogate pair above U+FFFF. For U+1F600 the remainder is 0xF600: its
// upper bits give 0xD83D and its low ten bits 0xDE00.
void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Decodes UTF-8 as the Unicode standard recommends: each maximal piece of an ill-formed
// sequence (an overlong form, an encoded surrogate, a value past U+10FFFF, a cut sequence,
// a stray continuation byte) becomes one U+FFFD, or stops the decoding when strict.
bool DecodeUtf8(std::string_view in, bool strict, std::u16string& out) {
  size_t i = 0;
  while (i < in.size()) {
    const unsigned lead = static_cast<unsigned char>(in[i++]);
    if (lead < 0x80) {
      out.push_back(static_cast<char16_t>(lead));
      continue;
    }
    int trailing = 0;
    char32_t cp = 0;
    // Only the first continuation byte can have a narrower range, set from the lead below; the
    // loop puts the full range back after it.
    unsigned low = 0x80, high = 0xBF;  // the range of the next continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      trailing = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trailing = 2;
      cp = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trailing = 3;
      cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      // Reached by stray continuation bytes (0x80..0xBF), by 0xC0 and 0xC1, which could start only
      // overlong forms, and by 0xF5 and above, which lie past U+10FFFF.
      if (strict) return false;
      out.push_back(kReplacement);
      continue;
    }
    bool complete = true;
    for (int k = 0; k < trailing; ++k) {
      const unsigned next = i < in.size() ? static_cast<unsigned char>(in[i]) : 0;
      // The offending byte is not consumed, so the outer loop reads it again as a lead. Thus E2 41
      // gives U+FFFD and then "A", and E0 80 80 gives three U+FFFD, because 80 is below the 0xA0
      // that E0 demands.
      if (i >= in.size() || next < low || next > high) {
        complete = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
      cp = (cp << 6) | (next & 0x3F);
      low = 0x80;
      high = 0xBF;
      ++i;
    }
    if (!complete) {
      if (strict) return false;
      out.push_back(kReplacement);
      continue;
    }
    AppendCodePoint(out, cp);
  }
  return true;
}

// Lone surrogates have no UTF-8 form; they are written as U+FFFD.
void EncodeUtf8(std::u16string_view in, std::string& out) {
  // Writes one code point in its shortest form, one to four bytes; U+20AC becomes E2 82 AC.
  // Surrogates must be filtered out before the call, since the three-byte branch would encode them
  // as they are.
  auto put = [&out](char32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t unit = in[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of the index then skips
      // the low half, which would otherwise be taken for a lone surrogate.
      put(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{in[i + 1]} - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      put(kReplacement);
    } else {
      put(unit);
    }
  }
}

// Appends the decoded text to the output. False is possible only when strict, and the output may
// then already hold the text before the bad input, so the caller must discard it. Windows-1252 and
// Latin-1 give every byte a meaning and cannot fail.
bool Decode(Charset charset, std::string_view in, bool strict, std::u16string& out) {
  if (charset == Charset::kUtf8) return DecodeUtf8(in, strict, out);
  out.reserve(out.size() + in.size());
  for (char byte : in) {
    const unsigned char b = static_cast<unsigned char>(byte);
    switch (charset) {
      case Charset::kWindows1252:
        out.push_back(b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t{b});
        break;
      case Charset::kUsAscii:
        if (b >= 0x80 && strict) return false;
        out.push_back(b < 0x80 ? char16_t{b} : kReplacement);
        break;
      case Charset::kLatin1:
      case Charset::kUtf8:
        out.push_back(char16_t{b});
        break;
    }
  }
  return true;
}

// The 8-bit code pages carry one byte per UTF-16 unit; a unit the code page lacks (a
// surrogate half included) becomes the default character.
void Encode(Charset charset, std::u16string_view in, char defaultChar, bool* usedDefault,
            std::string& out) {
  if (charset == Charset::kUtf8) {
    EncodeUtf8(in, out);
    return;
  }
  out.reserve(out.size() + in.size());
  for (char16_t unit : in) {
    std::optional<unsigned char> byte;
    switch (charset) {
      case Charset::kWindows1252:
        byte = EncodeWindows1252(unit);
        break;
      case Charset::kUsAscii:
        if (unit < 0x80) byte = static_cast<unsigned char>(unit);
        break;
      case Charset::kLatin1:
      case Charset::kUtf8:
        if (unit <= 0xFF) byte = static_cast<unsigned char>(unit);
        break;
    }
    if (byte) {
      out.push_back(static_cast<char>(*byte));
    } else {
      out.push_back(defaultChar);
      // The flag is only ever raised here, so the caller must clear it first.
      if (usedDefault != nullptr) *usedDefault = true;
    }
  }
}

// Records the error and gives the 0 that the conversions return on failure. Since they refuse
// empty input, a successful conversion has at least one unit and 0 stays unambiguous.
int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Hands a converted text to the caller: its size when asked for the size, otherwise the text
// itself if it fits whole.
template <typename Unit>
int Deliver(const std::basic_string<Unit>& text, Unit* dest, int destUnits) {
  // The count is returned as an int, so a longer result cannot be reported.
  if (text.size() > static_cast<size_t>(INT_MAX)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  const int needed = static_cast<int>(text.size());
  // A size of 0 is a size query even if a buffer is given. A text that is too long leaves the
  // buffer untouched, and no NUL is added beyond one converted from the source.
  if (destUnits == 0) return needed;
  if (needed > destUnits) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(dest, text.data(), text.size() * sizeof(Unit));
  return needed;
}

}  // namespace

VQ_EXPORT UINT GetACP() { return vq::CurrentEnvironment().system.ansiCodePage; }

// Converts into a temporary string and copies it out at the end, so a strict failure leaves the
// destination unwritten and the two buffers may overlap. Of the flags, only MB_ERR_INVALID_CHARS
// has an effect.
VQ_EXPORT int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes,
                                  LPWSTR dest, int destUnits) {
  try {
    if (source == nullptr || sourceBytes == 0 || sourceBytes < -1 || destUnits < 0 ||
        (dest == nullptr && destUnits > 0)) {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::optional<Charset> charset = ResolveCodePage(codePage);
    if (!charset) return Fail(ERROR_INVALID_PARAMETER);
    // A length of -1 takes in the source's NUL, so "ab" converts to 3 units. With an explicit
    // length the result is terminated only if the source bytes include a NUL.
    const size_t length =
        sourceBytes == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceBytes);
    std::u16string wide;
    if (!Decode(*charset, std::string_view(source, length), (flags & MB_ERR_INVALID_CHARS) != 0,
                wide)) {
      return Fail(ERROR_NO_UNICODE_TRANSLATION);
    }
    return Deliver(wide, dest, destUnits);
  } catch (...) {
    // Keeps an exception, such as a failed allocation, from reaching the caller of a platform
    // entry point.
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

VQ_EXPORT int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, LPCWSTR source, int sourceUnits,
                                  LPSTR dest, int destBytes, LPCSTR defaultChar,
                                  BOOL* usedDefaultChar) {
  try {
    if (source == nullptr || sourceUnits == 0 || sourceUnits < -1 || destBytes < 0 ||
        (dest == nullptr && destBytes > 0)) {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::optional<Charset> charset = ResolveCodePage(codePage);
    if (!charset) return Fail(ERROR_INVALID_PARAMETER);
    // UTF-8 carries every character, so asking for a default character is a mistake.
    if (*charset == Charset::kUtf8 && (defaultChar != nullptr || usedDefaultChar != nullptr)) {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    const size_t length =
        sourceUnits == -1 ? WideLength(source) + 1 : static_cast<size_t>(sourceUnits);
    std::string bytes;
    bool usedDefault = false;
    Encode(*charset, std::u16string_view(source, length),
           defaultChar != nullptr ? defaultChar[0] : '?', &usedDefault, bytes);
    // Set before delivery, so the caller learns of replaced characters even from a size query or
    // when the buffer is too small.
    if (usedDefaultChar != nullptr) *usedDefaultChar = usedDefault ? TRUE : FALSE;
    return Deliver(bytes, dest, destBytes);
  } catch (...) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// Counts units, not characters: a surrogate pair counts as 2.
VQ_EXPORT size_t WideLength(LPCWSTR text) {
  return text == nullptr ? 0 : std::char_traits<WCHAR>::length(text);
}

// The bound is tested before each read, so text without a NUL is never read past maxUnits units
// and answers maxUnits.
VQ_EXPORT size_t WideLength(LPCWSTR text, size_t maxUnits) {
  if (text == nullptr) return 0;
  size_t length = 0;
  while (length < maxUnits && text[length] != 0) ++length;
  return length;
}

namespace vq {

// Does not reject malformed input: the lenient decoder puts U+FFFD in its place.
VQ_EXPORT std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  DecodeUtf8(utf8, false, out);
  return out;
}

VQ_EXPORT std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  EncodeUtf8(utf16, out);
  return out;
}

// A code page the machine does not know gives empty text.
VQ_EXPORT std::u16string CodePageToUtf16(UINT codePage, std::string_view bytes) {
  std::u16string out;
  if (const std::optional<Charset> charset = ResolveCodePage(codePage)) {
    Decode(*charset, bytes, false, out);
  }
  return out;
}

// An unknown code page gives empty text here too. Characters the code page lacks become "?", and
// the caller is not told.
VQ_EXPORT std::string Utf16ToCodePage(UINT codePage, std::u16string_view text) {
  std::string out;
  if (const std::optional<Charset> charset = ResolveCodePage(codePage)) {
    Encode(*charset, text, '?', nullptr, out);
  }
  return out;
}

// Joins surrogate pairs into single code points. Unlike the UTF-8 encoder it passes a lone
// surrogate through unchanged, so the result can hold values in 0xD800..0xDFFF.
std::u32string Utf16ToCodePoints(std::u16string_view utf16) {
  std::u32string points;
  points.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      points.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                       (utf16[i + 1] - 0xDC00));
      ++i;
    } else {
      points.push_back(unit);
    }
  }
  return points;
}

}  // namespace vq
