/*
 * Checks how FilterPjlText rewrites a text in place, putting a tilde for each UTF-16 unit that the
 * named encoding does not allow, and how it reports whether it replaced anything. Each table of
 * cases goes through Check, which calls Filter and compares the text and the flag separately, so a
 * failure shows which of the two is wrong.
 */
#include "jobcontrol/PjlText.h"

#include <gtest/gtest.h>

#include <string>

#include "win32/text.h"

namespace vq::test {
namespace {

struct Filtered {
  std::u16string text;
  bool replaced;
};

// The text is taken by value because the filter writes into its buffer. The string keeps its old
// length after that, so it is cut at the first NUL; otherwise an emptied text would still count
// its old units.
Filtered Filter(std::u16string text, const WCHAR* encoding) {
  const bool replaced = FilterPjlText(text.data(), encoding);
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return {text, replaced};
}

struct Case {
  const char* name;
  const WCHAR* encoding;
  std::u16string input;
  std::u16string expected;
  bool replaced;
};

void Check(const Case& c) {
  const Filtered result = Filter(c.input, c.encoding);
  EXPECT_EQ(Utf16ToUtf8(result.text), Utf16ToUtf8(c.expected)) << c.name;
  EXPECT_EQ(result.replaced, c.replaced) << c.name;
}

TEST(PjlTextTest, EachEncodingKeepsItsOwnSet) {
  // Encoding names are case-sensitive: "utf8" is unknown and falls back to the 7-bit set, as null
  // does. The slash is replaced under UTF8 but kept by the 7-bit set. A surrogate pair is two
  // units and so gives two tildes.
  const Case cases[] = {
      {"slash under UTF8", u"UTF8", u"Q1/Q2", u"Q1~Q2", true},
      {"slash under 7-bit", u"7bitEncoding", u"Q1/Q2", u"Q1/Q2", false},
      {"umlaut under 7-bit", u"7bitEncoding", u"M\u00fcller", u"M~ller", true},
      {"umlaut under 8-bit", u"8bitEncoding", u"M\u00fcller", u"M\u00fcller", false},
      {"umlaut under UTF8", u"UTF8", u"M\u00fcller", u"M\u00fcller", false},
      {"UTF8 subset filters as 7-bit", u"UTF8Subset", u"M\u00fcller", u"M~ller", true},
      {"invalid encoding filters as 7-bit", u"INVALID_VQENCODING", u"M\u00fcller", u"M~ller", true},
      {"no encoding filters as 7-bit", nullptr, u"M\u00fcller", u"M~ller", true},
      {"unknown name filters as 7-bit", u"utf8", u"M\u00fcller", u"M~ller", true},
      {"quote under every set", u"8bitEncoding", u"a\"b", u"a~b", true},
      {"quote under UTF8", u"UTF8", u"a\"b", u"a~b", true},
      {"control characters", u"UTF8", u"a\tb\r\n", u"a~b~~", true},
      {"DEL under 7-bit", u"7bitEncoding", u"a\u007fb", u"a~b", true},
      {"beyond Latin-1 under 8-bit", u"8bitEncoding", u"\u00ff\u0100", u"\u00ff~", true},
      {"C1 controls under UTF8", u"UTF8", u"a\u0085\u00a0", u"a~\u00a0", true},
      {"Chinese and Korean under UTF8", u"UTF8", u"\u4e2d\uac00", u"\u4e2d\uac00", false},
      {"a pair of surrogates under UTF8", u"UTF8", u"a\U0001F600", u"a~~", true},
      {"empty text", u"UTF8", u"", u"", false},
  };
  for (const Case& c : cases) Check(c);
}

// The edges of the UTF-8 ranges and of runs of the exception list, each beside a kept letter
// so that the text never becomes all tildes.
TEST(PjlTextTest, Utf8RangeAndExceptionEdges) {
  // Kept and replaced neighbours stand side by side: U+0217 stays and U+0218 becomes a tilde. An
  // exception run is tested at both ends, as with U+01F6 and U+01F9 between the kept U+01F5 and
  // U+01FA.
  const Case cases[] = {
      {"last of Latin Extended-B", u"UTF8", u"a\u0217\u0218", u"a\u0217~", true},
      {"first exception run of Latin", u"UTF8", u"a\u01f5\u01f6\u01f9\u01fa", u"a\u01f5~~\u01fa",
       true},
      {"Cyrillic edges", u"UTF8", u"a\u0400\u0401\u04f9\u04fa", u"a~\u0401\u04f9~", true},
      {"Cyrillic exceptions", u"UTF8", u"a\u040c\u040d\u0487\u048f\u0490", u"a\u040c~~~\u0490",
       true},
      {"Hangul Jamo exceptions", u"UTF8", u"a\u1159\u115a\u1160\u1161", u"a\u1159~~\u1161", true},
      {"format characters", u"UTF8", u"a\u200a\u200b\u200f\u2010\u202f\u2030",
       u"a\u200a~~\u2010~\u2030", true},
      {"Hiragana holes", u"UTF8", u"a\u303f\u3040\u3041\u30a0\u30a1", u"a\u303f~\u3041~\u30a1",
       true},
      {"Hangul syllables end", u"UTF8", u"a\ud7a3\ud7a4", u"a\ud7a3~", true},
      {"half-width forms", u"UTF8", u"a\uff01\uff00\uffe7\uffee\uffef", u"a\uff01~~\uffee~", true},
  };
  for (const Case& c : cases) Check(c);
}

// Text that is nothing but tildes after filtering says nothing and is emptied; tildes the
// text held from the start stay.
TEST(PjlTextTest, OnlyReplacementMarksLeaveNothing) {
  // In "~/" the slash becomes a tilde, the text is then all tildes with one of them new, and so it
  // is emptied; the flag still says true. "~~~" had nothing replaced and stays.
  const Case cases[] = {
      {"three tildes stay", u"UTF8", u"~~~", u"~~~", false},
      {"tilde and slash", u"UTF8", u"~/", u"", true},
      {"all unencodable", u"7bitEncoding", u"\u00e4\u00f6\u00fc", u"", true},
      {"a lone quote", u"8bitEncoding", u"\"", u"", true},
      {"a kept letter saves it", u"7bitEncoding", u"\u00e4x", u"~x", true},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PjlTextTest, NullTextIsLeftAlone) { EXPECT_FALSE(FilterPjlText(nullptr, u"UTF8")); }

}  // namespace
}  // namespace vq::test
