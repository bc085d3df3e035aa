// The process's executable as GetModuleFileNameW names it, and the platform's truncation.
#include "win32/module.h"

#include <gtest/gtest.h>

#include <string>

#include "environment.h"
#include "win32/text.h"

namespace {

// Checks the path GetModuleFileNameW gives for the process and what it does when the buffer is too
// small. The fixture names the executable in the environment, and the tests ask for it with a null
// module handle or pass a handle that was never given out.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vq::Environment machine;
    machine.system.processName = "QPW.EXE";
    vq::ResetEnvironment(machine);
  }
};

TEST_F(ModuleTest, ProcessExecutableLivesInTheProgramFolder) {
  WCHAR buffer[MAX_PATH];
  const DWORD units = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  EXPECT_EQ(vq::Utf16ToUtf8(buffer), "C:\\Program Files\\VQ\\QPW.EXE");
  // The 27 units leave out the NUL.
  EXPECT_EQ(units, 27u);
}

TEST_F(ModuleTest, TooSmallBufferGetsTheCutPathWithItsNul) {
  struct Case {
    DWORD size;
    DWORD result;
    const char* text;
    bool cut;
  };
  // Sizes 28 and 27 both return 27: a full path is counted without its NUL, a cut one with it, so
  // the last error is needed to tell them apart. Size 4 keeps three characters and the NUL.
  const Case cases[] = {
      {28, 27, "C:\\Program Files\\VQ\\QPW.EXE", false},  // exactly the path and its NUL
      {27, 27, "C:\\Program Files\\VQ\\QPW.EX", true},
      {4, 4, "C:\\", true},
      {1, 1, "", true},
  };
  for (const Case& c : cases) {
    WCHAR buffer[40];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, c.size), c.result) << c.size;
    EXPECT_EQ(vq::Utf16ToUtf8(buffer), c.text) << c.size;
    EXPECT_EQ(buffer[c.size], u'#') << c.size;  // nothing past the buffer
    EXPECT_EQ(GetLastError(), c.cut ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS) << c.size;
  }
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetModuleFileNameW(nullptr, nullptr, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(ModuleTest, OtherModulesAreNotKnownYet) {
  WCHAR buffer[MAX_PATH];
  int module = 0;
  EXPECT_EQ(GetModuleFileNameW(&module, buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
