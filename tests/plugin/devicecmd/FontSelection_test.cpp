/*
 * Runs SendFontCmd on command templates and compares the spool with the expected bytes. A fake
 * font object supplies height and width through its pfnGetInfo callback, so a template goes in,
 * the font is asked for its size, and the finished command comes out. One font and one device
 * serve the whole table, which is why the loop clears the spool and sets the font's numbers before
 * sending.
 */
#include "devicecmd/FontSelection.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/PluginFixture.h"

namespace vq::test {
namespace {

// A font object answering its height and width as the host's does.
struct TestFont {
  // Must stay the first member: AnswerFontInfo gets a pointer to this object and casts it back to
  // the TestFont around it.
  UNIFONTOBJ object{};
  LONG height = 0;
  LONG width = 0;
};

BOOL AnswerFontInfo(PUNIFONTOBJ font, DWORD infoId, PVOID data, DWORD dataSize, PDWORD) {
  if (infoId != UFO_GETINFO_STDVARIABLE || data == nullptr || dataSize < sizeof(GETINFO_STDVAR)) {
    return FALSE;
  }
  const auto* owner = reinterpret_cast<const TestFont*>(font);
  auto* request = static_cast<GETINFO_STDVAR*>(data);
  // A request for several variables at once is refused, so height and width have to be asked for
  // in separate calls.
  if (request->dwNumOfVariable != 1) return FALSE;
  switch (request->StdVar[0].dwStdVarID) {
    case FNT_INFO_FONTHEIGHT:
      request->StdVar[0].lStdVariable = owner->height;
      return TRUE;
    case FNT_INFO_FONTWIDTH:
      request->StdVar[0].lStdVariable = owner->width;
      return TRUE;
    default:
      return FALSE;
  }
}

struct FontCase {
  const char* name;
  std::string command;
  // In units of 1/1200 inch the defaults give 200 * 72 / 1200 = 12.00 points and 1200 / 120 =
  // 10.00 characters per inch.
  LONG height = 200;
  LONG width = 120;
  HRESULT result = S_OK;
  std::string expected = "";
};

class SendFontCmdTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    device_->spool().Clear();
    font_.object.pfnGetInfo = AnswerFontInfo;
  }

  // Takes the command by value so that data() is writable and the buffer lives until the call
  // returns. An empty command goes in as a null pointer with length 0.
  HRESULT Send(std::string command) {
    FINVOCATION invocation{static_cast<DWORD>(command.size()),
                           command.empty() ? nullptr : reinterpret_cast<BYTE*>(command.data())};
    return plugin_->SendFontCmd(devobj(), &font_.object, &invocation);
  }

  TestFont font_;
};

TEST_F(SendFontCmdTest, PlaceholdersTakeTheFontsSizeAndPitch) {
  // A failing case expects an empty spool even where an earlier placeholder could be filled, as in
  // #V followed by #X. The 100-byte limit counts the finished command: 94 letters plus "12.00V"
  // make 100 and pass, 95 make 101 and fail, though that template is just 97 bytes long. Width 70
  // gives 1200 / 70 = 17.14, printed as 17.00.
  const FontCase cases[] = {
      {.name = "#V: the point size, then the letter",
       .command = "\x1b(s#V",
       .expected = "\x1b(s12.00V"},
      {.name = "#v in lower case", .command = "\x1b(s#v", .expected = "\x1b(s12.00v"},
      {.name = "#H: the pitch, then the letter", .command = "\x1b(s#H", .expected = "\x1b(s10.00H"},
      {.name = "#height in lower case: the word is replaced, not copied",
       .command = "\x1b(s#heightV",
       .expected = "\x1b(s12.00V"},
      {.name = "#HEIGHT", .command = "\x1b(s#HEIGHTV", .expected = "\x1b(s12.00V"},
      {.name = "both in one command, fractional size",
       .command = "\x1b(s#V\x1b(s#H",
       .height = 150,
       .width = 100,
       .expected = "\x1b(s9.00V\x1b(s12.00H"},
      {.name = "the pitch is rounded to whole characters per inch",
       .command = "\x1b(s#H",
       .width = 70,
       .expected = "\x1b(s17.00H"},
      {.name = "an unknown placeholder fails the whole command",
       .command = "\x1b(s#V\x1b(s#X",
       .result = E_FAIL},
      {.name = "a # at the end is no placeholder", .command = "\x1b(s#", .result = E_FAIL},
      {.name = "a font without a width has no pitch",
       .command = "\x1b(s#H",
       .width = 0,
       .result = E_FAIL},
      {.name = "an empty template writes nothing", .command = ""},
      {.name = "a template without placeholders is copied",
       .command = "\x1b(10U",
       .expected = "\x1b(10U"},
      {.name = "exactly 100 bytes fit",
       .command = std::string(94, 'a') + "#V",
       .expected = std::string(94, 'a') + "12.00V"},
      {.name = "a command over 100 bytes is refused, not cut",
       .command = std::string(95, 'a') + "#V",
       .result = E_FAIL},
      {.name = "101 plain bytes are refused", .command = std::string(101, 'a'), .result = E_FAIL},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.name);
    device_->spool().Clear();
    font_.height = c.height;
    font_.width = c.width;
    EXPECT_EQ(Send(c.command), c.result);
    EXPECT_EQ(Spool(), c.expected);
  }
}

TEST_F(SendFontCmdTest, FailsWhenTheFontDoesNotAnswer) {
  font_.object.pfnGetInfo = nullptr;
  EXPECT_EQ(Send("\x1b(s#V"), E_FAIL);
  EXPECT_EQ(Send("\x1b(s#H"), E_FAIL);
  EXPECT_EQ(Spool(), "");
  EXPECT_EQ(Send("\x1b(s3B"), S_OK);  // no placeholder: the font is not asked
  EXPECT_EQ(Spool(), "\x1b(s3B");
}

TEST_F(SendFontCmdTest, NoInvocationOrNoDeviceContextFails) {
  EXPECT_EQ(plugin_->SendFontCmd(devobj(), &font_.object, nullptr), E_FAIL);
  std::string command = "\x1b(s#V";
  // A length of 5 with no bytes behind it must fail; the pointer is then filled in so that the
  // last call lacks nothing but the device object.
  FINVOCATION invocation{static_cast<DWORD>(command.size()), nullptr};
  EXPECT_EQ(plugin_->SendFontCmd(devobj(), &font_.object, &invocation), E_FAIL);
  invocation.pubCommand = reinterpret_cast<BYTE*>(command.data());
  EXPECT_EQ(plugin_->SendFontCmd(nullptr, &font_.object, &invocation), E_FAIL);
  EXPECT_EQ(Spool(), "");
}

}  // namespace
}  // namespace vq::test
