// Bounded text operations. Every operation ends in PutBounded, the one place that decides how
// much of a piece fits, cuts it, terminates the buffer and answers whether it was cut.
#include "win32/strsafe.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "win32/text.h"

namespace {

// The largest buffer the operations accept; a larger size is a negative number in disguise.
constexpr size_t kMaxChars = 2147483647;

// Gates each operation that writes to a buffer. PutBounded computes destSize - 1 without checking,
// so a zero size has to be turned away here first.
template <typename Char>
bool ValidBuffer(const Char* dest, size_t destSize) {
  return dest != nullptr && destSize != 0 && destSize <= kMaxChars;
}

// A refused call still leaves a non-empty buffer terminated.
template <typename Char>
HRESULT Refuse(Char* dest, size_t destSize) {
  // Needs only one writable unit, so a size above kMaxChars is refused and still terminated. With
  // a null buffer or size 0 nothing is written.
  if (dest != nullptr && destSize != 0) dest[0] = Char{0};
  return E_INVALIDARG;
}

// Writes the piece at offset (which lies before the buffer's last unit), cut to what fits
// before the NUL that always follows it. Only the part that fits is read, so a caller may pass
// the full length of a piece while holding just its leading part.
template <typename Char>
HRESULT PutBounded(Char* dest, size_t destSize, size_t offset, const Char* piece,
                   size_t pieceLength) {
  // Cannot wrap, because callers pass an offset of at most destSize - 1. With destSize 8, offset 5
  // and a piece of 4 units, room is 2: two units are copied, the NUL lands at index 7 and the
  // answer is STRSAFE_E_INSUFFICIENT_BUFFER.
  const size_t room = destSize - 1 - offset;
  const size_t written = std::min(room, pieceLength);
  // A move, not a copy, so the piece may overlap the destination. The zero check matters for a
  // null source, which arrives here as a null piece of length 0.
  if (written != 0) std::char_traits<Char>::move(dest + offset, piece, written);
  dest[offset + written] = Char{0};
  return written < pieceLength ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

// Units before the NUL, looking at no more than limit of them; a null text is empty.
template <typename Char>
size_t BoundedLength(const Char* text, size_t limit) {
  if (text == nullptr) return 0;
  // The limit is tested before the unit is read, so text without a NUL is never read past limit. A
  // result equal to limit means that no NUL was found.
  size_t length = 0;
  while (length < limit && text[length] != Char{0}) ++length;
  return length;
}

// The source length is measured before anything is written, so the new NUL cannot change it even
// when the two overlap. A null source copies as empty text and succeeds.
template <typename Char>
HRESULT Copy(Char* dest, size_t destSize, const Char* source, size_t sourceMax) {
  if (!ValidBuffer(dest, destSize)) return Refuse(dest, destSize);
  return PutBounded(dest, destSize, 0, source, BoundedLength(source, sourceMax));
}

// Appends at the existing NUL, which the first appended unit overwrites. sourceMax limits the
// units taken from source, not the resulting length; destSize counts the whole buffer, including
// the text already there.
template <typename Char>
HRESULT Cat(Char* dest, size_t destSize, const Char* source, size_t sourceMax) {
  if (!ValidBuffer(dest, destSize)) return Refuse(dest, destSize);
  // The search is limited to the buffer itself, so a result of destSize means it holds no NUL, and
  // PutBounded would have no valid offset to write at.
  const size_t current = BoundedLength(dest, destSize);
  if (current == destSize) {
    // Not text at all: terminate it where it must end and refuse to append.
    dest[destSize - 1] = Char{0};
    return E_INVALIDARG;
  }
  return PutBounded(dest, destSize, current, source, BoundedLength(source, sourceMax));
}

// Succeeds only if the NUL lies within maxSize units: "abc" with maxSize 4 gives 3, but with
// maxSize 3 it fails. On every failure the stored length is 0, and length may be null when only
// the check is wanted.
template <typename Char>
HRESULT Length(const Char* text, size_t maxSize, size_t* length) {
  size_t found = 0;
  HRESULT result = E_INVALIDARG;
  if (text != nullptr && maxSize != 0 && maxSize <= kMaxChars) {
    found = BoundedLength(text, maxSize);
    if (found < maxSize) {
      result = S_OK;
    } else {
      found = 0;
    }
  }
  if (length != nullptr) *length = found;
  return result;
}

// Collects formatted output, keeping only the units a buffer of the given size could take
// but counting all of them, so that a huge width costs nothing.
class WideSink {
 public:
  explicit WideSink(size_t keep) : keep_(keep) {}

  void Put(char16_t unit, size_t count = 1) {
    // text_ never grows beyond keep_, so the subtraction cannot wrap. Once the sink is full, kept
    // is 0 and only total_ goes on rising.
    const size_t kept = std::min(count, keep_ - text_.size());
    text_.append(kept, unit);
    total_ += count;
  }
  void Put(std::u16string_view text) {
    const size_t kept = std::min(text.size(), keep_ - text_.size());
    text_.append(text.substr(0, kept));
    total_ += text.size();
  }
  // Widens unit by unit without a code page, which is right only for ASCII. PutInteger uses it for
  // signs, base prefixes and digits.
  void PutAscii(std::string_view text) {
    for (char c : text) Put(static_cast<char16_t>(c));
  }

  const char16_t* data() const { return text_.data(); }
  size_t total() const { return total_; }

 private:
  size_t keep_;
  std::u16string text_;
  // May exceed text_.size(). PutBounded receives it as the piece's length, and that excess is how
  // it learns that the output was cut.
  size_t total_ = 0;
};

// One directive's flags, width, precision and size.
struct Directive {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  size_t width = 0;
  // Kept apart from 0, which is a real precision: "%.0d" prints nothing for the value 0, while
  // "%d" prints "0".
  int precision = -1;  // none
  // kShort also marks a narrow string or character, kWide a wide one (a LONG is 32-bit).
  enum class Size { kDefault, kChar, kShort, kLong64, kPointer, kWide } size = Size::kDefault;
};

// The wide printf: a small formatter of the directives the platform's callers use. Narrow
// strings and characters are read in the machine's ANSI code page.
class WideFormatter {
 public:
  // Works on its own copy of the argument list, ended in the destructor, so the caller's list is
  // not advanced. The sink is held by reference and must outlive the formatter.
  WideFormatter(WideSink& sink, va_list args) : sink_(sink) { va_copy(args_, args); }
  ~WideFormatter() { va_end(args_); }
  WideFormatter(const WideFormatter&) = delete;
  WideFormatter& operator=(const WideFormatter&) = delete;

  // False at a directive it does not know: what follows could not be read safely.
  bool Run(const WCHAR* format) {
    // Each parser leaves p on the first unit it does not take, so after Convert p stands on the
    // conversion letter and the loop steps past it. A format that ends inside a directive hands
    // Convert the NUL, which returns false before p can run past the end.
    for (const WCHAR* p = format; *p != 0; ++p) {
      if (*p != u'%') {
        sink_.Put(*p);
        continue;
      }
      ++p;
      Directive d;
      // The order follows the directive's grammar. Flags go first so that a leading 0 is taken as
      // a flag: "%08d" gives zero fill and width 8. A `*` width must also be fetched from the
      // arguments before a `*` precision, and both before the value.
      ParseFlags(p, d);
      ParseWidth(p, d);
      ParsePrecision(p, d);
      ParseSize(p, d);
      if (!Convert(*p, d)) return false;
    }
    return true;
  }

 private:
  static void ParseFlags(const WCHAR*& p, Directive& d) {
    for (;; ++p) {
      switch (*p) {
        case u'-':
          d.left = true;
          break;
        case u'+':
          d.plus = true;
          break;
        case u' ':
          d.space = true;
          break;
        case u'#':
          d.alternate = true;
          break;
        case u'0':
          d.zero = true;
          break;
        default:
          return;
      }
    }
  }

  // Clamps at INT_MAX after each digit, so a long run of digits cannot overflow. Without any digit
  // it returns 0, which makes "%d" width 0 and "%.d" precision 0.
  static int ParseNumber(const WCHAR*& p) {
    long long value = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
      value = std::min<long long>(value * 10 + (*p - u'0'), INT_MAX);
    return static_cast<int>(value);
  }

  void ParseWidth(const WCHAR*& p, Directive& d) {
    if (*p == u'*') {
      ++p;
      const int width = va_arg(args_, int);
      if (width < 0) d.left = true;
      // Negates in unsigned arithmetic, since -INT_MIN does not fit an int. An argument of -5
      // gives left alignment in width 5.
      d.width = width < 0 ? 0u - static_cast<unsigned>(width) : static_cast<unsigned>(width);
    } else {
      d.width = static_cast<size_t>(ParseNumber(p));
    }
  }

  void ParsePrecision(const WCHAR*& p, Directive& d) {
    if (*p != u'.') return;
    ++p;
    if (*p == u'*') {
      ++p;
      const int precision = va_arg(args_, int);
      // A negative `*` precision counts as none given, so the default applies and zero fill stays
      // possible.
      d.precision = precision < 0 ? -1 : precision;
    } else {
      d.precision = ParseNumber(p);
    }
  }

  // Longer prefixes are tested before the shorter ones they begin with: hh before h, ll before l,
  // I64 and I32 before a bare I. I32 leaves the default size, which already reads 32 bits.
  static void ParseSize(const WCHAR*& p, Directive& d) {
    using Size = Directive::Size;
    if (p[0] == u'h' && p[1] == u'h') {
      d.size = Size::kChar;
      p += 2;
    } else if (p[0] == u'h') {
      d.size = Size::kShort;  // for strings and characters: narrow
      p += 1;
    } else if (p[0] == u'l' && p[1] == u'l') {
      d.size = Size::kLong64;
      p += 2;
    } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
      d.size = Size::kLong64;
      p += 3;
    } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
      p += 3;
    } else if (p[0] == u'l' || p[0] == u'w') {
      d.size = Size::kWide;  // a LONG is 32-bit; for strings and characters: wide
      p += 1;
    } else if (p[0] == u'z' || p[0] == u'I') {
      d.size = Size::kPointer;
      p += 1;
    }
  }

  // Must fetch exactly the argument type the caller passed, because one wrong fetch shifts all
  // that follow. That is why an unknown letter ends the run instead of being skipped.
  bool Convert(WCHAR conversion, const Directive& d) {
    using Size = Directive::Size;
    switch (conversion) {
      // Takes no value argument and ignores flags, width and precision.
      case u'%':
        sink_.Put(u'%');
        return true;
      case u'd':
      case u'i': {
        long long value;
        switch (d.size) {
          case Size::kLong64:
            value = va_arg(args_, long long);
            break;
          case Size::kPointer:
            value = va_arg(args_, std::ptrdiff_t);
            break;
          case Size::kShort:
            // Variadic calls promote short and char to int, so the value is fetched as an int and
            // then narrowed: 65535 under "%hd" prints -1.
            value = static_cast<short>(va_arg(args_, int));
            break;
          case Size::kChar:
            value = static_cast<signed char>(va_arg(args_, int));
            break;
          default:
            value = va_arg(args_, int);
            break;
        }
        // Negating as unsigned keeps the smallest long long correct, whose positive counterpart
        // does not fit the signed type.
        const unsigned long long magnitude = value < 0
                                                 ? 0ull - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        PutInteger(d, magnitude, value < 0, true, 10, false);
        return true;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        unsigned long long value;
        switch (d.size) {
          case Size::kLong64:
            value = va_arg(args_, unsigned long long);
            break;
          case Size::kPointer:
            value = va_arg(args_, size_t);
            break;
          case Size::kShort:
            // Fetched as promoted and then cut to size, as for the signed forms: 300 under "%hhu"
            // prints 44.
            value = static_cast<unsigned short>(va_arg(args_, unsigned));
            break;
          case Size::kChar:
            value = static_cast<unsigned char>(va_arg(args_, unsigned));
            break;
          default:
            value = va_arg(args_, unsigned);
            break;
        }
        const unsigned base = conversion == u'o' ? 8 : conversion == u'u' ? 10 : 16;
        PutInteger(d, value, false, false, base, conversion == u'X');
        return true;
      }
      case u'c':
      case u'C': {
        const int value = va_arg(args_, int);
        // In this wide formatter %c is wide and %C narrow unless a size says otherwise: %hc is
        // narrow and %lC or %wC wide. The strings below follow the same rule.
        const bool narrow = d.size == Size::kShort || (conversion == u'C' && d.size != Size::kWide);
        if (narrow) {
          const char byte = static_cast<char>(value);
          PutText(d, vq::CodePageToUtf16(CP_ACP, std::string_view(&byte, 1)));
        } else {
          const char16_t unit = static_cast<char16_t>(value);
          PutText(d, std::u16string_view(&unit, 1));
        }
        return true;
      }
      case u's':
      case u'S': {
        const bool narrow = d.size == Size::kShort || (conversion == u'S' && d.size != Size::kWide);
        // The precision also limits how far the text is read, so with "%.4s" four units without a
        // NUL are enough. For narrow text it counts bytes before conversion, not the UTF-16 units
        // produced.
        const size_t limit = d.precision < 0 ? kMaxChars : static_cast<size_t>(d.precision);
        if (narrow) {
          const char* text = va_arg(args_, const char*);
          // The substitute still obeys the precision: "%.3s" with a null pointer prints "(nu".
          if (text == nullptr) text = "(null)";
          PutText(d,
                  vq::CodePageToUtf16(CP_ACP, std::string_view(text, BoundedLength(text, limit))));
        } else {
          const WCHAR* text = va_arg(args_, const WCHAR*);
          if (text == nullptr) text = u"(null)";
          PutText(d, std::u16string_view(text, BoundedLength(text, limit)));
        }
        return true;
      }
      default:
        return false;
    }
  }

  // Pads with spaces only; the zero flag has no effect on text. Width counts UTF-16 units after
  // any conversion.
  void PutText(const Directive& d, std::u16string_view text) {
    const size_t pad = d.width > text.size() ? d.width - text.size() : 0;
    if (!d.left) sink_.Put(u' ', pad);
    sink_.Put(text);
    if (d.left) sink_.Put(u' ', pad);
  }

  // Builds prefix, zeros and digits separately so that padding can go in the right place. For -42,
  // "%06d" gives "-00042", while "%6.4d" with 42 gives two spaces and "0042".
  void PutInteger(const Directive& d, unsigned long long magnitude, bool negative, bool isSigned,
                  unsigned base, bool upper) {
    const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Large enough for the longest case, a 64-bit value in octal, which takes 22 digits.
    char reversed[24];
    size_t digitCount = 0;
    for (unsigned long long v = magnitude; v != 0; v /= base)
      reversed[digitCount++] = digitSet[v % base];
    // The loop above yields no digits for 0, so the single zero is added here, unless the
    // precision is 0.
    if (magnitude == 0 && d.precision != 0) reversed[digitCount++] = '0';
    std::string digits(reversed, digitCount);
    std::reverse(digits.begin(), digits.end());

    size_t zeros = d.precision > 0 && static_cast<size_t>(d.precision) > digitCount
                       ? static_cast<size_t>(d.precision) - digitCount
                       : 0;
    // The alternate form of octal always starts with a zero.
    if (d.alternate && base == 8 && zeros == 0 && (digits.empty() || digits[0] != '0')) zeros = 1;
    std::string prefix;
    if (isSigned) {
      if (negative) {
        prefix = "-";
      } else if (d.plus) {
        prefix = "+";
      } else if (d.space) {
        prefix = " ";
      }
    }
    // Zero gets no 0x, even with the alternate flag.
    if (d.alternate && base == 16 && magnitude != 0) prefix += upper ? "0X" : "0x";

    const size_t body = prefix.size() + zeros + digits.size();
    const size_t pad = d.width > body ? d.width - body : 0;
    if (d.left) {
      sink_.PutAscii(prefix);
      sink_.Put(u'0', zeros);
      sink_.PutAscii(digits);
      sink_.Put(u' ', pad);
    } else if (d.zero && d.precision < 0) {
      sink_.PutAscii(prefix);
      sink_.Put(u'0', pad + zeros);
      sink_.PutAscii(digits);
    } else {
      sink_.Put(u' ', pad);
      sink_.PutAscii(prefix);
      sink_.Put(u'0', zeros);
      sink_.PutAscii(digits);
    }
  }

  WideSink& sink_;
  va_list args_;
};

}  // namespace

// With kMaxChars as the source limit, the source's own NUL decides the length, so it must be
// terminated. The N forms also stop after sourceMax units and can take text without one.
VQ_EXPORT HRESULT StringCchCopyA(char* dest, size_t destSize, const char* source) {
  return Copy(dest, destSize, source, kMaxChars);
}

VQ_EXPORT HRESULT StringCchCopyW(WCHAR* dest, size_t destSize, const WCHAR* source) {
  return Copy(dest, destSize, source, kMaxChars);
}

VQ_EXPORT HRESULT StringCchCopyNA(char* dest, size_t destSize, const char* source,
                                  size_t sourceMax) {
  return Copy(dest, destSize, source, sourceMax);
}

VQ_EXPORT HRESULT StringCchCopyNW(WCHAR* dest, size_t destSize, const WCHAR* source,
                                  size_t sourceMax) {
  return Copy(dest, destSize, source, sourceMax);
}

VQ_EXPORT HRESULT StringCchCatA(char* dest, size_t destSize, const char* source) {
  return Cat(dest, destSize, source, kMaxChars);
}

VQ_EXPORT HRESULT StringCchCatW(WCHAR* dest, size_t destSize, const WCHAR* source) {
  return Cat(dest, destSize, source, kMaxChars);
}

VQ_EXPORT HRESULT StringCchCatNA(char* dest, size_t destSize, const char* source,
                                 size_t sourceMax) {
  return Cat(dest, destSize, source, sourceMax);
}

VQ_EXPORT HRESULT StringCchCatNW(WCHAR* dest, size_t destSize, const WCHAR* source,
                                 size_t sourceMax) {
  return Cat(dest, destSize, source, sourceMax);
}

VQ_EXPORT HRESULT StringCchLengthA(const char* text, size_t maxSize, size_t* length) {
  return Length(text, maxSize, length);
}

VQ_EXPORT HRESULT StringCchLengthW(const WCHAR* text, size_t maxSize, size_t* length) {
  return Length(text, maxSize, length);
}

VQ_EXPORT HRESULT StringCchPrintfA(char* dest, size_t destSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const HRESULT result = StringCchVPrintfA(dest, destSize, format, args);
  va_end(args);
  return result;
}

VQ_EXPORT HRESULT StringCchVPrintfA(char* dest, size_t destSize, const char* format, va_list args) {
  if (!ValidBuffer(dest, destSize) || format == nullptr) return Refuse(dest, destSize);
  try {
    // vsnprintf uses up the list it is given, so measuring and rendering each need their own copy
    // of args.
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) return Refuse(dest, destSize);
    // Only the leading part that can fit is formatted; PutBounded reads no further.
    std::string text(std::min(static_cast<size_t>(needed), destSize - 1) + 1, '\0');
    va_list render;
    va_copy(render, args);
    std::vsnprintf(text.data(), text.size(), format, render);
    va_end(render);
    return PutBounded(dest, destSize, 0, text.data(), static_cast<size_t>(needed));
  } catch (...) {
    return Refuse(dest, destSize);
  }
}

VQ_EXPORT HRESULT StringCchPrintfW(WCHAR* dest, size_t destSize, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const HRESULT result = StringCchVPrintfW(dest, destSize, format, args);
  va_end(args);
  return result;
}

VQ_EXPORT HRESULT StringCchVPrintfW(WCHAR* dest, size_t destSize, const WCHAR* format,
                                    va_list args) {
  if (!ValidBuffer(dest, destSize) || format == nullptr) return Refuse(dest, destSize);
  try {
    // Keeps exactly the units PutBounded can copy before the NUL, so it never reads beyond what
    // the sink holds, although total() may be larger.
    WideSink sink(destSize - 1);
    WideFormatter formatter(sink, args);
    // An unknown directive drops the whole result, including the text formatted before it, and
    // leaves dest empty.
    if (!formatter.Run(format)) return Refuse(dest, destSize);
    return PutBounded(dest, destSize, 0, sink.data(), sink.total());
  } catch (...) {
    return Refuse(dest, destSize);
  }
}
