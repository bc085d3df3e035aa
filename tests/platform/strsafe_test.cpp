// The bounded text operations: zero sizes, exact fits, cuts by one unit, the cut piece with
// its NUL, and the wide formatter's directives.
#include "win32/strsafe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "environment.h"

namespace {

constexpr size_t kGuard = 8;  // units past the stated size that must stay untouched

// A buffer of `size` units inside a larger one filled with 'x', to see what was written
// and that nothing was written past the size.
template <typename Char>
struct Buffer {
  // The initialisers use the parameter `size`, not the member. Filling with 'x' instead of zeros
  // means a call that leaves out its NUL shows up as trailing x's in Text().
  explicit Buffer(size_t size) : size(size), units(size + kGuard, Char{'x'}) {}
  Char* data() { return units.data(); }
  // Reads up to the first NUL. If a call wrote none, the string's own terminator ends the read, so
  // an untouched Buffer of 4 gives twelve x's.
  std::basic_string<Char> Text() const { return units.data(); }
  // The scan starts at `size`, the first unit the call must not touch. With size 0 the whole
  // buffer is guard, so a true answer then means that nothing was written at all.
  bool GuardIntact() const {
    for (size_t i = size; i < units.size(); ++i) {
      if (units[i] != Char{'x'}) return false;
    }
    return true;
  }
  size_t size;
  std::basic_string<Char> units;
};

// ASCII text as UTF-16; null is empty.
std::u16string Widen(const char* ascii) {
  std::u16string wide;
  // The plain cast is right only for ASCII: where char is signed, a byte such as 0xE9 would widen
  // to 0xFFE9.
  for (const char* p = ascii; p != nullptr && *p != 0; ++p)
    wide.push_back(static_cast<char16_t>(*p));
  return wide;
}

// One row drives both the narrow and the wide function. Its texts must stay ASCII, because the
// wide half gets them through Widen.
struct CopyCase {
  size_t size;
  const char* source;
  HRESULT result;
  const char* text;
};

// The size counts the NUL, so size 4 holds three characters. "abc" fits, while "abcd" is cut to
// "abc" with an error code, but still terminated. Size 1 has room for the NUL alone, so a
// non-empty source cannot succeed there.
TEST(StrsafeCopy, FitsOrIsCutToSizeLessOne) {
  const CopyCase cases[] = {
      {4, "abc", S_OK, "abc"},                            // exact fit
      {4, "abcd", STRSAFE_E_INSUFFICIENT_BUFFER, "abc"},  // one too many
      {4, "abcdefgh", STRSAFE_E_INSUFFICIENT_BUFFER, "abc"},
      {1, "abc", STRSAFE_E_INSUFFICIENT_BUFFER, ""},
      {1, "", S_OK, ""},
      {4, nullptr, S_OK, ""},  // a null source is empty
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "size " << c.size << " source " << (c.source ? c.source : "(null)"));
    Buffer<char> narrow(c.size);
    EXPECT_EQ(StringCchCopyA(narrow.data(), c.size, c.source), c.result);
    EXPECT_EQ(narrow.Text(), c.text);
    EXPECT_TRUE(narrow.GuardIntact());

    const std::u16string wideSource = Widen(c.source);
    Buffer<WCHAR> wide(c.size);
    // Widen turns null into an empty string whose c_str() is not null, so the null row has to be
    // passed on as null explicitly. Otherwise the wide function would be tested with an empty
    // source twice.
    EXPECT_EQ(StringCchCopyW(wide.data(), c.size, c.source ? wideSource.c_str() : nullptr),
              c.result);
    EXPECT_EQ(wide.Text(), Widen(c.text));
    EXPECT_TRUE(wide.GuardIntact());
  }
}

// With size 0 there is no room even for the NUL, so the call has to fail without terminating
// anything.
TEST(StrsafeCopy, ZeroSizeOrNullBufferWritesNothing) {
  Buffer<char> narrow(0);
  EXPECT_EQ(StringCchCopyA(narrow.data(), 0, "abc"), E_INVALIDARG);
  EXPECT_EQ(StringCchCatA(narrow.data(), 0, "abc"), E_INVALIDARG);
  EXPECT_EQ(StringCchPrintfA(narrow.data(), 0, "%d", 1), E_INVALIDARG);
  EXPECT_TRUE(narrow.GuardIntact());
  Buffer<WCHAR> wide(0);
  EXPECT_EQ(StringCchCopyW(wide.data(), 0, u"abc"), E_INVALIDARG);
  EXPECT_EQ(StringCchCatW(wide.data(), 0, u"abc"), E_INVALIDARG);
  EXPECT_EQ(StringCchPrintfW(wide.data(), 0, u"%d", 1), E_INVALIDARG);
  EXPECT_TRUE(wide.GuardIntact());

  // A null buffer is refused even though the stated size of 10 is valid.
  EXPECT_EQ(StringCchCopyA(nullptr, 10, "abc"), E_INVALIDARG);
  EXPECT_EQ(StringCchPrintfW(nullptr, 10, u"abc"), E_INVALIDARG);
}

TEST(StrsafeCopy, SizeBeyondTheLimitIsRefusedButTerminated) {
  Buffer<char> narrow(4);
  // The cast gives the largest size_t, far above the limit the strsafe functions accept. Text()
  // being empty instead of a row of x's shows that the first unit was set to NUL despite the
  // refusal.
  EXPECT_EQ(StringCchCopyA(narrow.data(), static_cast<size_t>(-1), "abc"), E_INVALIDARG);
  EXPECT_EQ(narrow.Text(), "");
}

TEST(StrsafeCopy, CopyNReadsNoMoreThanTheSourceMaximum) {
  const char unterminated[3] = {'a', 'b', 'c'};  // no NUL: reading a fourth would overrun
  Buffer<char> narrow(8);
  EXPECT_EQ(StringCchCopyNA(narrow.data(), 8, unterminated, 3), S_OK);
  EXPECT_EQ(narrow.Text(), "abc");
  // Stopping at the source maximum is not a cut: two of six characters are copied and the answer
  // is still S_OK. The new NUL lands on the 'c' left by the previous call.
  EXPECT_EQ(StringCchCopyNA(narrow.data(), 8, "abcdef", 2), S_OK);
  EXPECT_EQ(narrow.Text(), "ab");
  // Here the destination is the tighter bound: size 3 holds two characters and the NUL, so the
  // third one is lost and the call reports it.
  EXPECT_EQ(StringCchCopyNA(narrow.data(), 3, unterminated, 3), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(narrow.Text(), "ab");

  const WCHAR wideUnterminated[2] = {u'x', u'y'};
  Buffer<WCHAR> wide(8);
  EXPECT_EQ(StringCchCopyNW(wide.data(), 8, wideUnterminated, 2), S_OK);
  EXPECT_EQ(wide.Text(), u"xy");
}

// The size is that of the whole destination, not the room left in it. "ab" plus "cd" needs 5
// units; at 4 only the 'c' fits, and at 3 the buffer is already full and keeps "ab".
TEST(StrsafeCat, AppendsAndCutsTheWhole) {
  struct Case {
    size_t size;
    const char* start;
    const char* source;
    HRESULT result;
    const char* text;
  } cases[] = {
      {5, "ab", "cd", S_OK, "abcd"},
      {4, "ab", "cd", STRSAFE_E_INSUFFICIENT_BUFFER, "abc"},
      {3, "ab", "cd", STRSAFE_E_INSUFFICIENT_BUFFER, "ab"},
      {3, "ab", nullptr, S_OK, "ab"},
      {3, "", "cd", S_OK, "cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " start " << c.start);
    Buffer<char> narrow(c.size);
    // Appending needs a terminated start inside the size. The longest start, "ab", takes 3 units,
    // which is also the smallest size in the table; a new row must keep to that.
    std::strcpy(narrow.data(), c.start);
    EXPECT_EQ(StringCchCatA(narrow.data(), c.size, c.source), c.result);
    EXPECT_EQ(narrow.Text(), c.text);
    EXPECT_TRUE(narrow.GuardIntact());
  }

  Buffer<WCHAR> wide(4);
  // Three units are copied so that the NUL of u"ab" comes along. Without it the 'x' fill would
  // leave no NUL within the 4 units, and the append would be refused instead of cut.
  std::char_traits<WCHAR>::copy(wide.data(), u"ab", 3);
  EXPECT_EQ(StringCchCatW(wide.data(), 4, u"cd"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(wide.Text(), u"abc");
  // The buffer is full now, with "abc" and its NUL, but appending at most zero units needs no room
  // and so succeeds.
  EXPECT_EQ(StringCchCatNW(wide.data(), 4, u"zzz", 0), S_OK);
  EXPECT_EQ(wide.Text(), u"abc");
}

TEST(StrsafeCat, UnterminatedDestinationIsRefusedAndTerminated) {
  char buffer[4] = {'a', 'b', 'c', 'd'};
  // With no NUL in the four units there is no end to append at, so the answer is E_INVALIDARG and
  // not the insufficient-buffer code. The last unit, 'd', gives way to a NUL, which the
  // std::string built next depends on to stop.
  EXPECT_EQ(StringCchCatA(buffer, 4, "e"), E_INVALIDARG);
  EXPECT_EQ(std::string(buffer), "abc");
  Buffer<char> narrow(6);
  std::strcpy(narrow.data(), "ab");
  EXPECT_EQ(StringCchCatNA(narrow.data(), 6, "cdefgh", 2), S_OK);
  EXPECT_EQ(narrow.Text(), "abcd");
}

// The maximum includes the NUL, so "abc" needs 4 and fails with 3. Presetting 99 shows that a
// refused call really stores 0 in the length.
TEST(StrsafeLength, NulMustLieWithinTheMaximum) {
  size_t length = 99;
  EXPECT_EQ(StringCchLengthA("abc", 4, &length), S_OK);
  EXPECT_EQ(length, 3u);
  length = 99;
  EXPECT_EQ(StringCchLengthA("abc", 3, &length), E_INVALIDARG);
  EXPECT_EQ(length, 0u);
  length = 99;
  EXPECT_EQ(StringCchLengthW(nullptr, 3, &length), E_INVALIDARG);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(StringCchLengthW(u"ab", 0, &length), E_INVALIDARG);
  EXPECT_EQ(StringCchLengthW(u"ab", 3, &length), S_OK);
  EXPECT_EQ(length, 2u);
}

TEST(StrsafePrintfA, FormatsAndCutsLikeCopy) {
  // "1234-abcd" is nine characters and needs 10 units with its NUL. At 9 units the last character
  // goes, and the text is still terminated.
  Buffer<char> exact(10);
  EXPECT_EQ(StringCchPrintfA(exact.data(), 10, "%d-%s", 1234, "abcd"), S_OK);
  EXPECT_EQ(exact.Text(), "1234-abcd");
  Buffer<char> cut(9);
  EXPECT_EQ(StringCchPrintfA(cut.data(), 9, "%d-%s", 1234, "abcd"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(cut.Text(), "1234-abc");
  EXPECT_TRUE(cut.GuardIntact());
  Buffer<char> wide(6);
  // The 7 is right-aligned in a million columns, so the five characters kept are all padding. The
  // buffer's name refers to the field width; its units are narrow.
  EXPECT_EQ(StringCchPrintfA(wide.data(), 6, "%1000000d", 7), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(wide.Text(), "     ");
}

// Formats into a 64-unit buffer; the text, or "<hr>" when the answer is not S_OK.
std::u16string Format(const WCHAR* format, ...) {
  WCHAR buffer[64];
  va_list args;
  va_start(args, format);
  const HRESULT result = StringCchVPrintfW(buffer, 64, format, args);
  va_end(args);
  if (result != S_OK) return u"<" + std::u16string(buffer) + u">";
  return buffer;
}

class StrsafePrintfW : public testing::Test {
 protected:
  void SetUp() override { vq::ResetEnvironment(); }  // ANSI code page 1252
};

TEST_F(StrsafePrintfW, IntegerDirectives) {
  EXPECT_EQ(Format(u"%d|%i|%d", 42, -7, 0), u"42|-7|0");
  // -1 is read as 32 unsigned bits, which gives 4294967295.
  EXPECT_EQ(Format(u"%u", -1), u"4294967295");
  // '#' adds the prefix in the case of the directive, but a zero value stays a plain "0".
  EXPECT_EQ(Format(u"%x|%X|%#x|%#X|%#x", 0xBEEFu, 0xBEEFu, 255u, 255u, 0u),
            u"beef|BEEF|0xff|0XFF|0");
  EXPECT_EQ(Format(u"%o|%#o|%#o", 8u, 8u, 0u), u"10|010|0");
  // Zero padding goes between the sign and the digits: -42 in five columns is "-0042".
  EXPECT_EQ(Format(u"[%5d][%-5d][%05d][%+d][% d][%+d]", 42, 42, -42, 42, 42, -3),
            u"[   42][42   ][-0042][+42][ 42][-3]");
  // The precision is a minimum number of digits. Zero with precision 0 prints nothing, and a
  // precision switches off the '0' flag, so %08.3d pads "007" with five spaces.
  EXPECT_EQ(Format(u"[%.3d][%5.3d][%.0d][%08.3d]", 7, -7, 0, 7), u"[007][ -007][][     007]");
  // Each '*' takes an int from the arguments ahead of the value. A negative width means
  // left-aligned: -4 with the value 2 gives "2" and three spaces.
  EXPECT_EQ(Format(u"[%*d][%-*d][%.*d]", 4, 1, -4, 2, 3, 5), u"[   1][2   ][005]");
  EXPECT_EQ(Format(u"%08X", 0xABCu), u"00000ABC");
  EXPECT_EQ(Format(u"%ld|%lu", static_cast<LONG>(-5), static_cast<ULONG>(5)), u"-5|5");
  // The values need more than 32 bits, so reading an argument at the wrong length would change the
  // text.
  EXPECT_EQ(Format(u"%lld|%llx|%I64d", -9000000000ll, 0x123456789ull, 9000000000ll),
            u"-9000000000|123456789|9000000000");
  // The magnitude of INT64_MIN does not fit in a signed 64-bit integer, so simply negating the
  // value before printing its digits would overflow.
  EXPECT_EQ(Format(u"%lld", static_cast<long long>(INT64_MIN)), u"-9223372036854775808");
  // 'h' keeps the low 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(Format(u"%hd|%hu|%zu", 70000, 70000, size_t{12}), u"4464|4464|12");
}

TEST_F(StrsafePrintfW, TextDirectives) {
  // In the wide formatter a plain %s takes wide text, as on Windows; standard C would read it as
  // narrow. %S and %hs take narrow text.
  EXPECT_EQ(Format(u"%s|%ls|%ws", u"wide", u"long", u"w"), u"wide|long|w");
  EXPECT_EQ(Format(u"%S|%hs", "narrow", "short"), u"narrow|short");
  EXPECT_EQ(Format(u"%S", "caf\xe9 \x80"), u"caf\u00e9 \u20ac");  // read as Windows-1252
  // The width pads and the precision cuts. In %.*S the 3 from the arguments limits the narrow text
  // to "abc".
  EXPECT_EQ(Format(u"[%6s][%-6s][%.2s][%.*S]", u"ab", u"ab", u"abcdef", 3, "abcdef"),
            u"[    ab][ab    ][ab][abc]");
  EXPECT_EQ(Format(u"%c%c%hc%C", u'\u00e9', u'x', 'y', 'z'), u"\u00e9xyz");
  EXPECT_EQ(Format(u"[%3c]", u'a'), u"[  a]");
  // The casts pass null pointers of the type each directive reads; both print as "(null)".
  EXPECT_EQ(Format(u"%s|%S", static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr)),
            u"(null)|(null)");
  EXPECT_EQ(Format(u"100%% %s", u"done"), u"100% done");
}

TEST_F(StrsafePrintfW, PrecisionStopsReadingTheString) {
  const WCHAR unterminated[3] = {u'a', u'b', u'c'};
  // The precision equals the array's length, so measuring the string up to a NUL before applying
  // the precision would read past its end.
  EXPECT_EQ(Format(u"%.3s", unterminated), u"abc");
}

TEST_F(StrsafePrintfW, UnknownDirectiveIsRefused) {
  // The "ab" ahead of the bad directive is dropped as well: a refusal leaves empty text, unlike a
  // cut, which keeps what fits.
  EXPECT_EQ(Format(u"ab%qcd", 1), u"<>");
  EXPECT_EQ(Format(u"trailing %"), u"<>");
}

TEST_F(StrsafePrintfW, CutPieceIsWrittenWithItsNul) {
  Buffer<WCHAR> buffer(6);
  // "key=1234" needs 9 units. With 6, five characters remain, so the cut falls inside the number
  // and its first digit is kept.
  EXPECT_EQ(StringCchPrintfW(buffer.data(), 6, u"%s=%d", u"key", 1234),
            STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(buffer.Text(), u"key=1");
  EXPECT_TRUE(buffer.GuardIntact());

  Buffer<WCHAR> fits(9);
  EXPECT_EQ(StringCchPrintfW(fits.data(), 9, u"%s=%d", u"key", 1234), S_OK);
  EXPECT_EQ(fits.Text(), u"key=1234");

  Buffer<WCHAR> huge(5);
  // Left-aligned, the 7 comes first and the padding is what gets cut: one digit, three spaces and
  // the NUL fill the five units.
  EXPECT_EQ(StringCchPrintfW(huge.data(), 5, u"%-2000000000d", 7), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(huge.Text(), u"7   ");
}

}  // namespace
