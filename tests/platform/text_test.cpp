// Code page conversions: Windows-1252 with its euro sign and undefined bytes, UTF-8 with
// surrogate pairs and ill-formed input, size queries and buffers that are too small.
#include "win32/text.h"

#include <gtest/gtest.h>

#include <string>

#include "environment.h"
#include "win32/errors.h"

namespace {

// The last error set when MB_ERR_INVALID_CHARS is given and the bytes cannot be converted.
constexpr DWORD kNoUnicodeTranslation = 1113;

class TextTest : public testing::Test {
 protected:
  void SetUp() override {
    vq::ResetEnvironment();
    // Clearing the last error ensures that a code checked later was set by the test's own call.
    SetLastError(0);
  }

  // The whole of `bytes` through MultiByteToWideChar, asking for the size first.
  static std::u16string ToWide(UINT codePage, std::string_view bytes, DWORD flags = 0) {
    const int needed = MultiByteToWideChar(codePage, flags, bytes.data(),
                                           static_cast<int>(bytes.size()), nullptr, 0);
    if (needed == 0) return u"<fail>";
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    EXPECT_EQ(MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                  wide.data(), needed),
              needed);
    return wide;
  }

  // Works like ToWide in the other direction. Both calls get the same default character and flag
  // pointer, so the size asked for matches the conversion, and the flag seen by the caller is the
  // second call's.
  static std::string ToBytes(UINT codePage, std::u16string_view text, BOOL* usedDefault = nullptr,
                             const char* defaultChar = nullptr) {
    const int size = static_cast<int>(text.size());
    const int needed =
        WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, defaultChar, usedDefault);
    if (needed == 0) return "<fail>";
    std::string bytes(static_cast<size_t>(needed), '\0');
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), needed, defaultChar,
                                  usedDefault),
              needed);
    return bytes;
  }
};

TEST_F(TextTest, Windows1252RoundTripsEveryByte) {
  std::string all;
  // Byte 0 is left out, so byte b sits at index b - 1; the lookups below subtract 1 for that
  // reason.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string wide = ToWide(1252, all);
  ASSERT_EQ(wide.size(), all.size());
  EXPECT_EQ(wide[0x80 - 1], u'\u20ac');  // euro sign
  EXPECT_EQ(wide[0x9F - 1], u'\u0178');
  EXPECT_EQ(wide[0xE9 - 1], u'\u00e9');
  // Windows-1252 assigns no character to these five bytes. They become the control characters of
  // the same value, which is what lets them survive the round trip.
  for (unsigned char undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    EXPECT_EQ(wide[undefined - 1], char16_t{undefined});
  }
  // Starts as TRUE so that FALSE afterwards proves the call wrote it.
  BOOL usedDefault = TRUE;
  EXPECT_EQ(ToBytes(1252, wide, &usedDefault), all);
  EXPECT_FALSE(usedDefault);
}

TEST_F(TextTest, Windows1252MissingCharactersBecomeTheDefault) {
  BOOL usedDefault = FALSE;
  // U+0080 is not 0x80 (that is the euro sign); a surrogate pair is two missing units.
  EXPECT_EQ(ToBytes(1252, u"a\u0100\u0080\U0001F600\u20ac", &usedDefault), "a????\x80");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(ToBytes(1252, u"a\u0100", nullptr, "#"), "a#");
  EXPECT_EQ(ToBytes(CP_ACP, u"\u2122\u0101"), "\x99?");
}

TEST_F(TextTest, OtherEightBitCodePages) {
  // Code page 28591 is Latin-1, where each byte is its own code point, so 0x80 is U+0080 here and
  // not the euro sign.
  EXPECT_EQ(ToWide(28591, "\x80\xff"), u"\u0080\u00ff");
  EXPECT_EQ(ToBytes(28591, u"\u0080\u00ff\u0100"), "\x80\xff?");
  // Code page 20127 is US-ASCII. A byte above 0x7F becomes U+FFFD, or fails the whole conversion
  // when MB_ERR_INVALID_CHARS is set.
  EXPECT_EQ(ToWide(20127, "A\x80"), u"A\ufffd");
  EXPECT_EQ(ToWide(20127, "A\x80", MB_ERR_INVALID_CHARS), u"<fail>");
  EXPECT_EQ(GetLastError(), kNoUnicodeTranslation);
  EXPECT_EQ(ToBytes(20127, u"A\u00e9"), "A?");
}

TEST_F(TextTest, AnsiCodePageFollowsTheMachine) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(ToWide(CP_ACP, "\x80"), u"\u20ac");
  // CP_ACP is resolved at the time of each call, so a change to the environment takes effect at
  // once.
  vq::CurrentEnvironment().system.ansiCodePage = 28591;
  EXPECT_EQ(GetACP(), 28591u);
  EXPECT_EQ(ToWide(CP_ACP, "\x80"), u"\u0080");
  vq::CurrentEnvironment().system.ansiCodePage = 932;  // a code page this machine lacks
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", 1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(TextTest, Utf8CarriesSurrogatePairs) {
  // Covers sequences of one to four bytes; the four-byte U+1F600 turns into two UTF-16 units.
  EXPECT_EQ(ToWide(CP_UTF8, "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), u"A\u00e9\u20ac\U0001F600");
  EXPECT_EQ(ToBytes(CP_UTF8, u"A\u00e9\u20ac\U0001F600\U0010FFFF"),
            "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf");
  EXPECT_EQ(vq::Utf8ToUtf16("\xf4\x8f\xbf\xbf"), u"\U0010FFFF");
  EXPECT_EQ(vq::Utf16ToUtf8(u"\U0001F600"), "\xf0\x9f\x98\x80");
}

// A sequence that starts well but is cut short gives one U+FFFD for the whole piece, as E2 82
// does. Where the second byte is not allowed after the first, each byte counts separately: E0 80
// AF gives three. A valid character that breaks off a sequence is kept.
TEST_F(TextTest, Utf8IllFormedInputBecomesReplacementCharacters) {
  // Some literals are split in two because a hex escape takes in every hex digit after it: "\x82A"
  // would be a single escape.
  struct Case {
    const char* bytes;
    std::u16string_view wide;
  } cases[] = {
      {"\x80", u"\ufffd"},                      // stray continuation byte
      {"\xc0\xaf", u"\ufffd\ufffd"},            // overlong
      {"\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},  // overlong
      {"\xe2\x82", u"\ufffd"},                  // cut short
      {"\xe2\x82"
       "A",
       u"\ufffdA"},                                       // cut short by a new character
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},            // an encoded surrogate
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // past U+10FFFF
      {"\xf0\x9f\x98", u"\ufffd"},
      {"\xff"
       "a",
       u"\ufffda"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(ToWide(CP_UTF8, c.bytes), c.wide);
    EXPECT_EQ(vq::Utf8ToUtf16(c.bytes), c.wide);
    SetLastError(0);
    // With the flag even one ill-formed sequence fails the call. ToWide already stops at the size
    // query, so that query has to check the input too.
    EXPECT_EQ(ToWide(CP_UTF8, c.bytes, MB_ERR_INVALID_CHARS), u"<fail>");
    EXPECT_EQ(GetLastError(), kNoUnicodeTranslation);
  }
}

TEST_F(TextTest, Utf8WritesLoneSurrogatesAsReplacement) {
  // Each lone surrogate becomes U+FFFD, three bytes in UTF-8. The literal is split so that 'b' is
  // not read as another digit of the escape.
  EXPECT_EQ(ToBytes(CP_UTF8,
                    u"a\xd800"
                    u"b\xdc00"),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd");
  EXPECT_EQ(vq::Utf16ToUtf8(std::u16string(1, u'\xd83d')), "\xef\xbf\xbd");
}

TEST_F(TextTest, Utf8RefusesADefaultCharacter) {
  BOOL usedDefault = FALSE;
  // Neither a default character nor a flag pointer is accepted for UTF-8, and either of them alone
  // is enough for a refusal.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, nullptr, &usedDefault), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, "?", nullptr), 0);
}

TEST_F(TextTest, SizesCountTheNulOfMinusOne) {
  // A length of -1 reads up to the NUL and counts it: 'h', e-acute and NUL make 3 units. Given the
  // 3 bytes explicitly, the answer is 2, without a NUL.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xc3\xa9", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xc3\xa9", 3, nullptr, 0), 2);
  // E-acute takes two bytes in UTF-8 and one in Windows-1252, hence 4 and 3 with the NUL.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00e9", -1, nullptr, 0, nullptr, nullptr), 4);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"h\u00e9", -1, nullptr, 0, nullptr, nullptr), 3);

  WCHAR wide[3];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xc3\xa9", -1, wide, 3), 3);
  EXPECT_EQ(std::u16string(wide), u"h\u00e9");
  char narrow[4];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"h\u00e9", -1, narrow, 4, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(narrow), "h\xc3\xa9");
}

// With its NUL "abc" needs 4 units. Unlike the bounded StringCch functions, these conversions do
// not hand back a cut text: the call returns 0 and the first unit keeps its 'x'.
TEST_F(TextTest, TooSmallDestinationFailsAndWritesNothing) {
  WCHAR wide[2] = {u'x', u'x'};
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(wide[0], u'x');
  char narrow[3] = {'x', 'x', 'x'};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abc", -1, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(narrow[0], 'x');
}

TEST_F(TextTest, BadArgumentsAreInvalidParameters) {
  WCHAR wide[4];
  char narrow[4];
  // The last error is cleared after each check, so every following refusal has to set it again by
  // itself.
  const auto expectInvalid = [](int result) {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
  };
  expectInvalid(MultiByteToWideChar(12345, 0, "a", 1, wide, 4));  // unknown code page
  // A length of 0 is an error, not empty text, and -1 is special among negative lengths: -2 is
  // refused.
  expectInvalid(MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4));
  expectInvalid(MultiByteToWideChar(CP_UTF8, 0, "a", -2, wide, 4));
  expectInvalid(MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wide, 4));
  // A null destination is fine in a size query, but not together with a size of 4.
  expectInvalid(MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4));
  expectInvalid(MultiByteToWideChar(CP_UTF8, 0, "a", 1, wide, -1));
  expectInvalid(WideCharToMultiByte(12345, 0, u"a", 1, narrow, 4, nullptr, nullptr));
  expectInvalid(WideCharToMultiByte(1252, 0, u"a", 0, narrow, 4, nullptr, nullptr));
  expectInvalid(WideCharToMultiByte(1252, 0, nullptr, 1, narrow, 4, nullptr, nullptr));
}

TEST_F(TextTest, CodePageHelpers) {
  EXPECT_EQ(vq::CodePageToUtf16(1252, "\x80\x81 caf\xe9"), u"\u20ac\u0081 caf\u00e9");
  EXPECT_EQ(vq::Utf16ToCodePage(1252, u"\u20ac\u0100\u00e9"), "\x80?\xe9");
  EXPECT_EQ(vq::CodePageToUtf16(CP_UTF8, "\xe2\x82\xac\xc3"), u"\u20ac\ufffd");
  EXPECT_EQ(vq::Utf16ToCodePage(CP_UTF8, u"\u20ac"), "\xe2\x82\xac");
  // The helpers return only text, so an unknown code page shows as an empty string.
  EXPECT_EQ(vq::CodePageToUtf16(12345, "abc"), u"");
  // Embedded NULs are text like any other unit.
  EXPECT_EQ(vq::Utf8ToUtf16(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST_F(TextTest, WideLength) {
  EXPECT_EQ(WideLength(u"abc"), 3u);
  EXPECT_EQ(WideLength(nullptr), 0u);
  // The optional maximum ends the count if no NUL comes first, and a larger one changes nothing.
  EXPECT_EQ(WideLength(u"abc", 2), 2u);
  EXPECT_EQ(WideLength(u"abc", 10), 3u);
}

}  // namespace
