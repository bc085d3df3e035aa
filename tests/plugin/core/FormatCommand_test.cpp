/*
 * Checks how a command pattern and its argument list become bytes in a buffer of fixed size. The
 * directive table goes through a helper that also checks the terminator, while the truncation test
 * calls the formatter directly with a tiny buffer. The returned length, not the terminator, marks
 * the end of a command, because commands may contain zero bytes.
 */
#include "core/FormatCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vq {
namespace {

// The buffer is filled with '#', so a NUL at the returned length must have been written by the
// call. The result is built from that length and keeps embedded zeros.
std::string Format(const char* pattern, std::vector<CommandArg> args, size_t size = 256) {
  std::vector<char> out(size, '#');
  const size_t length = FormatCommand(out.data(), out.size(), pattern, args);
  EXPECT_LT(length, size);
  EXPECT_EQ(out[length], 0) << "not NUL-terminated";
  return std::string(out.data(), length);
}

struct Case {
  const char* name;
  const char* pattern;
  std::vector<CommandArg> args;
  std::string expected;
};

// %f takes millionths, so 1500000 gives 1.5 and trailing zeros are dropped. %c keeps the low byte:
// 0x141 becomes 0x41, 'A'.
TEST(FormatCommand, Directives) {
  const Case cases[] = {
      {"signed", "ESC*p%dX%lY", {-12, 7}, "ESC*p-12X7Y"},
      {"smallest signed", "%d", {INT32_MIN}, "-2147483648"},
      {"unsigned", "%u", {-1}, "4294967295"},
      {"hex of zero has two digits", "%x", {0}, "00"},
      {"hex of five", "%X", {5}, "05"},
      {"hex upper case without leading zeros", "%x", {0xABC}, "ABC"},
      {"hex of a negative word", "%x", {-1}, "FFFFFFFF"},
      {"low byte as a character", "%c%c", {0x141, 'B'}, "AB"},
      {"text", "SP%s;", {"1"}, "SP1;"},
      {"null text writes nothing", "<%s>", {static_cast<const char*>(nullptr)}, "<>"},
      {"booleans", "%b %b", {0, 9}, "false true"},
      {"one and a half", "%f", {1500000}, "1.5"},
      {"minus a quarter", "%f", {-250000}, "-0.25"},
      {"whole number", "%f", {3000000}, "3"},
      {"smallest step", "%f", {1}, "0.000001"},
      {"minus the smallest step", "%f", {-1}, "-0.000001"},
      {"most negative millionths", "%f", {INT32_MIN}, "-2147.483648"},
      {"percent sign takes no argument", "ESC%%1B%d", {4}, "ESC%1B4"},
      {"unknown directive stands for itself", "%q%d", {4}, "q4"},
      {"lone percent at the end is dropped", "IN;%", {}, "IN;"},
      {"missing argument formats zero", "%d,%d", {1}, "1,0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.pattern, c.args), c.expected) << c.name;
}

TEST(FormatCommand, ZeroBytesAreCountedInTheLength) {
  // Seven characters up to the W and five argument bytes make 12.
  EXPECT_EQ(Format("ESC*o5W%c%c%c%c%c", {0, 1, 0, 2, 0}), std::string("ESC*o5W\0\x01\0\x02\0", 12));
}

TEST(FormatCommand, NeverWritesPastItsBuffer) {
  std::string longText(600, 'x');
  bool truncated = false;
  // Room for seven characters and the NUL: "LB" and five of the 600 x's.
  char out[8];
  const size_t length =
      FormatCommand(out, sizeof out, "LB%s", std::vector<CommandArg>{longText.c_str()}, &truncated);
  EXPECT_EQ(length, 7u);
  EXPECT_TRUE(truncated);
  EXPECT_EQ(std::string(out), "LBxxxxx");

  // Seven digits fit exactly, and the flag left true by the previous call must be reset.
  EXPECT_EQ(FormatCommand(out, sizeof out, "%d", std::vector<CommandArg>{1234567}, &truncated), 7u);
  EXPECT_FALSE(truncated);
  // With size 0 there is no room even for the NUL, which counts as truncated.
  EXPECT_EQ(FormatCommand(out, 0, "%d", std::vector<CommandArg>{1}, &truncated), 0u);
  EXPECT_TRUE(truncated);
}

}  // namespace
}  // namespace vq
