// Outputs written whole: staged beside their paths, put in place together, an existing file's
// mode kept, and nothing left behind when a signal ends the process while they are staged.
#include "atomicfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vq::host {
namespace {

namespace fs = std::filesystem;

// Gives each test a new directory of its own, so that a listing of it shows exactly what the
// writer left there. One test replaces and creates files and compares their modes; the other
// stages outputs in a child process that a signal ends, then inspects the directory from the
// parent.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "atomicfile_test.XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern must be a writable string and afterwards
    // holds the real path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    fs::remove_all(dir_, error);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so the names are sorted for comparison.
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_;
};

TEST_F(AtomicFileTest, AReplacedFileKeepsItsModeAndANewOneTakesTheUmask) {
  std::ofstream(Path("private.prn")) << "old";
  ASSERT_EQ(chmod(Path("private.prn").c_str(), 0600), 0);
  WriteFileAtomically(Path("private.prn"), "new");
  WriteFileAtomically(Path("fresh.prn"), "new");
  struct stat info;
  ASSERT_EQ(stat(Path("private.prn").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(Read(Path("private.prn")), "new");
  // umask can only be read by setting it, so it is put back at once; a mask of 022 gives 0644
  // below.
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(stat(Path("fresh.prn").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
}

TEST_F(AtomicFileTest, ASignalWhileOutputsAreStagedLeavesNoTemporaryFile) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    std::ofstream(Path("out.prn")) << "old";
    // The signal must end a child, as raising it here would end the test program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The handlers go in before anything is staged, so both temporary files are covered when the
      // signal comes.
      RemoveTemporaryFilesOnSignals();
      OutputFiles files;
      files.Add(Path("out.prn"), "new");
      files.Add(Path("out.trace"), "trace");
      std::raise(signal);
      _exit(0);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The signal still ends the process as it would have.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
    // One name proves that both staged files are gone and that out.trace was never put in place.
    EXPECT_EQ(Names(), std::vector<std::string>{"out.prn"}) << signal;
    EXPECT_EQ(Read(Path("out.prn")), "old");
  }
}

}  // namespace
}  // namespace vq::host
