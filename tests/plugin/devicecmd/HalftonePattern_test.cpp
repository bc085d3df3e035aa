/*
 * Feeds HalftonePattern a number list held in the job's custom data and checks the threshold bytes
 * it leaves in the caller's buffer. Run places the list, prefills the buffer and makes the call;
 * the table test then compares result, buffer and dmDitherType. On failure the buffer keeps its
 * fill and the dither type stays 0, so the three values together show whether a call took effect.
 */
#include "devicecmd/HalftonePattern.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/PluginFixture.h"
#include "unidrv/devmode.h"

namespace vq::test {
namespace {

struct PatternCase {
  const char* name;
  std::string customData;
  // The default 1 x 3 pattern is 3 bytes, rounded up to 4, which is why the short cases expect
  // four bytes.
  DWORD width = 1, height = 3, count = 1;
  HRESULT result = S_OK;
  std::string expected = "";  // the destination afterwards; untouched ones keep their 0xAA fill
};

class HalftonePatternTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    Publish();
  }

  // The pattern bytes after the call, in a destination of the size the host gives.
  HRESULT Run(const PatternCase& c, std::string& pattern) {
    job_.description.customData = c.customData;
    // Cleared before the call so that DMDITHER_USER from an earlier case cannot pass for the
    // result of this one.
    device_->publicDevmode().dmDitherType = 0;
    // Rows are not padded singly: the whole pattern is rounded up to a multiple of 4 bytes, then
    // multiplied by the count. 3 x 3 gives (9 + 3) / 4 * 4 = 12, and two patterns take 24.
    pattern.assign(((c.width * c.height + 3) / 4) * 4 * c.count, '\xaa');
    // With count 0 the buffer is empty; a real address is still passed, so the refusal comes from
    // the count and not from a null destination.
    BYTE none = 0xaa;
    return plugin_->HalftonePattern(
        devobj(), pattern.empty() ? &none : reinterpret_cast<BYTE*>(pattern.data()), c.width,
        c.height, c.count, 0, nullptr, 0);
  }
};

// "1,2,...,n" in the list tags.
std::string Numbered(int n) {
  std::string list;
  for (int i = 1; i <= n; ++i) list += (i > 1 ? "," : "") + std::to_string(i);
  return "[VQDither]" + list + "[/VQDither]";
}

// The bytes 256 - i for i = 1..n, then zeros up to `size`.
std::string NumberedBytes(int n, size_t size) {
  std::string bytes;
  for (int i = 1; i <= n; ++i) bytes += static_cast<char>(256 - i);
  // With n = 23 and size 24 the loop ends on 256 - 23 = 233 and one zero byte follows.
  bytes.resize(size, '\0');
  return bytes;
}

TEST_F(HalftonePatternTest, ListBecomesThresholdBytes) {
  // For v = 0 the value 256 does not fit in a byte and leaves 0, the same as v = 256. Running
  // short of numbers is allowed, but data shorter than the buffer is not: 22 characters for 64
  // bytes fail, while a single number for 4 bytes passes. The explicit string lengths keep NUL
  // bytes that would otherwise end the literal.
  const PatternCase cases[] = {
      {.name = "each number v becomes 256 - v, a missing one 0",
       .customData = "[VQDither]1,2,255[/VQDither]",
       .expected = std::string("\xff\xfe\x01\x00", 4)},
      {.name = "0 and 256 both give 0, blanks before a number are skipped, extras ignored",
       .customData = "[VQDither]0, 256,\r\n 7,8,9[/VQDither]",
       .expected = std::string("\x00\x00\xf9\xf8", 4)},
      {.name = "an empty entry counts as 0",
       .customData = "[VQDither]1,,3[/VQDither]",
       .expected = std::string("\xff\x00\xfd\x00", 4)},
      {.name = "other custom data around the list",
       .customData = "[VQTags]5,6[/VQTags][VQDither]16[/VQDither][Other]1[/Other]",
       .expected = std::string("\xf0\x00\x00\x00", 4)},
      {.name = "NUL bytes before the list are part of the data",
       .customData = std::string("x\0x[VQDither]2[/VQDither]", 25),
       .expected = std::string("\xfe\x00\x00\x00", 4)},
      {.name = "two 3 x 3 patterns take 24 numbers, 12 bytes each",
       .customData = Numbered(24),
       .width = 3,
       .height = 3,
       .count = 2,
       .expected = NumberedBytes(24, 24)},
      {.name = "two 3 x 3 patterns with one number short end in 0",
       .customData = Numbered(23),
       .width = 3,
       .height = 3,
       .count = 2,
       .expected = NumberedBytes(23, 24)},
      {.name = "no opening tag",
       .customData = "[VQDithers]1,2,255[/VQDither]",
       .result = E_FAIL,
       .expected = "\xaa\xaa\xaa\xaa"},
      {.name = "no closing tag: the list does not run to the end of the data",
       .customData = "[VQDither]1,2,255,4,5,6",
       .result = E_FAIL,
       .expected = "\xaa\xaa\xaa\xaa"},
      {.name = "the closing tag only before the opening one",
       .customData = "[/VQDither][VQDither]1,2,255",
       .result = E_FAIL,
       .expected = "\xaa\xaa\xaa\xaa"},
      {.name = "data shorter than the pattern",
       .customData = "[VQDither]1[/VQDither]",
       .width = 8,
       .height = 8,
       .result = E_FAIL,
       .expected = std::string(64, '\xaa')},
      {.name = "no custom data",
       .customData = "",
       .result = E_FAIL,
       .expected = "\xaa\xaa\xaa\xaa"},
      {.name = "no patterns asked for",
       .customData = "[VQDither]1[/VQDither]",
       .count = 0,
       .result = E_FAIL},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pattern;
    EXPECT_EQ(Run(c, pattern), c.result);
    EXPECT_EQ(pattern, c.expected);
    EXPECT_EQ(device_->publicDevmode().dmDitherType, c.result == S_OK ? DMDITHER_USER : 0u);
  }
}

TEST_F(HalftonePatternTest, FailsWithoutTheHostInterfaceOrADestination) {
  // This list would succeed with valid arguments, so the refusals below can be put down to the
  // missing pointer alone.
  job_.description.customData = "[VQDither]1,2,255[/VQDither]";
  BYTE pattern[4] = {0xaa, 0xaa, 0xaa, 0xaa};
  EXPECT_EQ(HalftonePattern(nullptr, devobj(), pattern, 1, 3, 1), E_FAIL);
  EXPECT_EQ(pattern[0], 0xaa);
  EXPECT_EQ(plugin_->HalftonePattern(devobj(), nullptr, 1, 3, 1, 0, nullptr, 0), E_FAIL);
  EXPECT_EQ(plugin_->HalftonePattern(nullptr, pattern, 1, 3, 1, 0, nullptr, 0), E_FAIL);
  EXPECT_EQ(pattern[0], 0xaa);
  EXPECT_EQ(device_->publicDevmode().dmDitherType, 0u);
}

}  // namespace
}  // namespace vq::test
