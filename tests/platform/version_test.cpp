// Version blocks of the driver's files: the fixed information, the version text, and the
// refusals of files without a version, short buffers and foreign blocks.
#include "win32/version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "environment.h"
#include "win32/text.h"

namespace {

// Each test starts from a machine whose environment lists six driver files by name with their
// version strings, and the version calls are expected to answer from that list.
class VersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vq::Environment machine = vq::Environment::Default();
    // Only the first two strings give a version block. FIVE.DLL has one part too many, 70000 in
    // HUGE.DLL does not fit the 16 bits a part has in the fixed information (at most 65535),
    // WORDS.DLL has letters for numbers, and EMPTY.DLL has nothing between two dots.
    machine.driver.versions = {{"QRNREN.DLL", "17.0.11.2"}, {"SHORT.DLL", "5.1"},
                               {"FIVE.DLL", "1.2.3.4.5"},   {"HUGE.DLL", "70000.0.0.0"},
                               {"WORDS.DLL", "a.b.c.d"},    {"EMPTY.DLL", "1..2.3"}};
    vq::ResetEnvironment(machine);
  }

  // Makes the two calls in their required order: the size first, then the block into a buffer of
  // that size. An empty vector means the file has no version, so callers check for it before
  // querying the block.
  static std::vector<BYTE> Read(const char16_t* file) {
    // Starts at a value other than 0, so the check below shows that the size call really wrote the
    // handle.
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeW(file, &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    EXPECT_TRUE(GetFileVersionInfoW(file, 0, size, block.data()));
    return block;
  }

  static std::string FileVersion(const std::vector<BYTE>& block) {
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), u"\\", &value, &length)) return "no fixed information";
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO info;
    // Copied out because the value points into a byte buffer, whose alignment for the structure is
    // not to be relied on.
    std::memcpy(&info, value, sizeof info);
    EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
    return std::to_string(HIWORD(info.dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info.dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info.dwFileVersionLS)) + "." +
           std::to_string(LOWORD(info.dwFileVersionLS));
  }
};

TEST_F(VersionTest, FixedInformationAndTextComeFromTheMachine) {
  // The environment lists the bare name in upper case; a full path in lower case must still find
  // it.
  const std::vector<BYTE> block = Read(u"c:\\vq\\driver\\qrnren.dll");
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(FileVersion(block), "17.0.11.2");

  LPVOID value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(
      VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(vq::Utf16ToUtf8(static_cast<const WCHAR*>(value)), "17.0.11.2");
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  // Two little-endian words, language 0x0409 and code page 0x04B0, the same pair that names the
  // string table 040904b0.
  EXPECT_EQ(std::string(static_cast<const char*>(value), length), "\x09\x04\xb0\x04");
  EXPECT_FALSE(
      VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\Comments", &value, &length));
  EXPECT_FALSE(
      VerQueryValueW(block.data(), u"\\StringFileInfo\\040704b0\\FileVersion", &value, &length));
  EXPECT_FALSE(VerQueryValueW(block.data(), u"", &value, &length));
}

TEST_F(VersionTest, VersionTextIsReadStrictly) {
  EXPECT_EQ(FileVersion(Read(u"SHORT.DLL")), "5.1.0.0");  // missing parts are 0
  for (const char16_t* file :
       {u"FIVE.DLL", u"HUGE.DLL", u"WORDS.DLL", u"EMPTY.DLL", u"UNLISTED.DLL"}) {
    // Cleared for each file, so that an error left by the previous one cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(file, nullptr), 0u) << vq::Utf16ToUtf8(file);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND) << vq::Utf16ToUtf8(file);
  }
  BYTE buffer[128];
  EXPECT_FALSE(GetFileVersionInfoW(u"UNLISTED.DLL", 0, sizeof buffer, buffer));
  EXPECT_EQ(GetFileVersionInfoSizeW(nullptr, nullptr), 0u);
}

TEST_F(VersionTest, ShortBufferGetsNothing) {
  const DWORD size = GetFileVersionInfoSizeW(u"QRNREN.DLL", nullptr);
  // The 0xAA fill makes even a partial copy visible: one byte too few must leave the whole buffer
  // untouched.
  std::vector<BYTE> buffer(size, 0xAA);
  EXPECT_FALSE(GetFileVersionInfoW(u"QRNREN.DLL", 0, size - 1, buffer.data()));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(buffer, std::vector<BYTE>(size, 0xAA));
}

TEST_F(VersionTest, ForeignOrDamagedBlocksAreRefused) {
  std::vector<BYTE> block = Read(u"QRNREN.DLL");
  LPVOID value = nullptr;
  UINT length = 0;
  // As long as a real block, so the refusal comes from the contents and not from the size.
  const std::vector<BYTE> zeros(block.size(), 0);
  EXPECT_FALSE(VerQueryValueW(zeros.data(), u"\\", &value, &length));

  // A byte count that no longer covers the text: the text is refused, not read past the block.
  std::vector<BYTE> cut = block;
  // Two bytes are one UTF-16 unit. The count is stored at offset 4, and the fixed information
  // stays readable because it still lies within the reduced count.
  const DWORD shorter = static_cast<DWORD>(block.size() - 2);
  std::memcpy(cut.data() + 4, &shorter, 4);
  EXPECT_TRUE(VerQueryValueW(cut.data(), u"\\", &value, &length));
  EXPECT_FALSE(
      VerQueryValueW(cut.data(), u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
  // A text length pointing far outside.
  std::vector<BYTE> stretched = block;
  // Together the two bytes read 0xFFFF, a length of 65535 that the block cannot hold.
  stretched[64] = 0xFF;
  stretched[65] = 0xFF;
  EXPECT_FALSE(VerQueryValueW(stretched.data(), u"\\StringFileInfo\\040904B0\\ProductVersion",
                              &value, &length));
  EXPECT_FALSE(VerQueryValueW(nullptr, u"\\", &value, &length));
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\", nullptr, &length));
}

}  // namespace
