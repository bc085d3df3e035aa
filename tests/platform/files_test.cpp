// The local file behind a platform path in the driver directory: names in any case, and every
// path that leaves the directory or names no file refused.
#include "win32/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "environment.h"

namespace {

namespace fs = std::filesystem;

// The fixture builds a small real folder and tells the simulated machine that its driver directory
// is backed by it. Each test then asks for the local file behind a platform path and expects
// either the spelling found on disk or no value. The folder must exist before the lookups, and the
// machine is reset in SetUp so that changes made by one test do not reach the next.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id keep test processes that run side by side out of each
    // other's folders.
    folder_ = fs::temp_directory_path() /
              (std::string("vq-files-") + test->name() + "-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "sub");
    // The file named "colon" is bait: a lookup that dropped the ":x" of a stream path would find
    // it.
    for (const char* name : {"QrnCfg.xml", "sub/inner.xml", "colon"}) {
      std::ofstream(folder_ / name) << "x";
    }
    vq::Environment machine;
    machine.driver.directory = "C:\\VQ\\DRIVER";
    machine.driver.filesFolder = folder_.string();
    vq::ResetEnvironment(std::move(machine));
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(FilesTest, FileInTheDirectoryIsFoundWhateverTheCase) {
  const std::string expected = (folder_ / "QrnCfg.xml").string();
  for (std::u16string_view path :
       {u"C:\\VQ\\DRIVER\\QrnCfg.xml", u"c:\\vq\\driver\\QRNCFG.XML", u"C:/VQ/DRIVER/qrncfg.xml"}) {
    EXPECT_EQ(vq::LocalFileForPlatformPath(path), expected)
        << std::string(path.begin(), path.end());
  }
  // A directory written with its closing backslash holds the same files.
  vq::CurrentEnvironment().driver.directory = "C:\\VQ\\DRIVER\\";
  EXPECT_EQ(vq::LocalFileForPlatformPath(u"C:\\VQ\\DRIVER\\QRNCFG.XML"), expected);
}

TEST_F(FilesTest, ExactSpellingWinsAmongNamesThatDifferOnlyInCase) {
  // This needs a local file system that tells case apart, so that both spellings exist side by
  // side. In name order 'R' (0x52) comes before 'r' (0x72), which puts QRNCFG.XML first.
  std::ofstream(folder_ / "QRNCFG.XML") << "y";
  EXPECT_EQ(vq::LocalFileForPlatformPath(u"C:\\VQ\\DRIVER\\QRNCFG.XML"),
            (folder_ / "QRNCFG.XML").string());
  EXPECT_EQ(vq::LocalFileForPlatformPath(u"C:\\VQ\\DRIVER\\QrnCfg.xml"),
            (folder_ / "QrnCfg.xml").string());
  // Neither spelt as asked: the first in name order, on every run.
  EXPECT_EQ(vq::LocalFileForPlatformPath(u"C:\\VQ\\DRIVER\\qrncfg.xml"),
            (folder_ / "QRNCFG.XML").string());
}

TEST_F(FilesTest, PathsThatNameNoFileDirectlyInTheDirectoryAreRefused) {
  // The view made from this array takes its length from sizeof less the terminator, so it keeps
  // the inner NUL and the ".txt" after it. A view made from the bare pointer would end at the NUL
  // and name a file that exists.
  const char16_t nul[] = u"C:\\VQ\\DRIVER\\QrnCfg.xml\0.txt";
  const char16_t lone[] = {u'C', u':', u'\\', u'V', u'Q',  u'\\',  u'D', u'R',
                           u'I', u'V', u'E',  u'R', u'\\', 0xDC00, u'x'};
  struct Case {
    const char* why;
    std::u16string_view path;
  };
  // What a lone surrogate would turn into, were it mended rather than refused.
  std::ofstream(folder_ / "\xef\xbf\xbdx") << "x";
  // Several of these would reach an existing file if the path were tidied up first: the parent
  // case leads back to QrnCfg.xml, and so does the doubled backslash. "DRIVERS" begins with the
  // directory's name, so a bare prefix comparison is not enough.
  const Case cases[] = {
      {"parent", u"C:\\VQ\\DRIVER\\..\\DRIVER\\QrnCfg.xml"},
      {"parent name", u"C:\\VQ\\DRIVER\\.."},
      {"dot", u"C:\\VQ\\DRIVER\\."},
      {"parent of a name", u"C:\\VQ\\DRIVER\\..\\x"},
      {"subfolder", u"C:\\VQ\\DRIVER\\sub\\inner.xml"},
      {"subfolder, slash", u"C:\\VQ\\DRIVER\\sub/inner.xml"},
      {"the subfolder itself", u"C:\\VQ\\DRIVER\\sub"},
      {"two backslashes", u"C:\\VQ\\DRIVER\\\\QrnCfg.xml"},
      {"another directory", u"C:\\VQ\\OTHER\\QrnCfg.xml"},
      {"directory prefix", u"C:\\VQ\\DRIVERS\\QrnCfg.xml"},
      {"parent directory", u"C:\\VQ\\QrnCfg.xml"},
      {"relative", u"QrnCfg.xml"},
      {"directory only", u"C:\\VQ\\DRIVER"},
      {"directory and backslash", u"C:\\VQ\\DRIVER\\"},
      {"stream", u"C:\\VQ\\DRIVER\\colon:x"},
      {"missing file", u"C:\\VQ\\DRIVER\\missing.xml"},
      {"embedded NUL", std::u16string_view(nul, sizeof(nul) / sizeof(nul[0]) - 1)},
      {"lone surrogate", std::u16string_view(lone, sizeof(lone) / sizeof(lone[0]))},
      {"empty", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vq::LocalFileForPlatformPath(c.path), std::nullopt) << c.why;
  }
}

TEST_F(FilesTest, NoFolderOrAMissingOneHoldsNothing) {
  vq::CurrentEnvironment().driver.filesFolder.reset();
  EXPECT_EQ(vq::LocalFileForPlatformPath(u"C:\\VQ\\DRIVER\\QrnCfg.xml"), std::nullopt);
  // The folder is set but was not created, so listing it fails; the answer must still be no value
  // and not an exception.
  vq::CurrentEnvironment().driver.filesFolder = (folder_ / "gone").string();
  EXPECT_EQ(vq::LocalFileForPlatformPath(u"C:\\VQ\\DRIVER\\QrnCfg.xml"), std::nullopt);
}

}  // namespace
