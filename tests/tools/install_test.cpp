// What a user meets after `make install`: the installed vqprint finds its installed plug-in
// module by itself, staged under a DESTDIR as well as in place, and takes --plugin before or
// after the command.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stage_ = new std::string(::testing::TempDir() + "vq-install-" + std::to_string(getpid()));
    std::filesystem::remove_all(*stage_);
    // A link where the program goes (a user's link to a build, say) is replaced, never written
    // through.
    linkTarget_ = new std::string(*stage_ + "-link-target");
    std::ofstream(*linkTarget_) << "not vqprint";
    std::filesystem::create_directories(*stage_ + VQ_INSTALL_BINDIR);
    std::filesystem::create_symlink(*linkTarget_, *stage_ + VQ_INSTALL_BINDIR + "/vqprint");
    const std::string command = "DESTDIR='" + *stage_ + "' '" + VQ_CMAKE_COMMAND + "' --install '" +
                                VQ_BUILD_DIR + "' >/dev/null 2>&1";
    installed_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*stage_);
    std::filesystem::remove(*linkTarget_);
    delete stage_;
    delete linkTarget_;
  }
  // The installed vqprint with these arguments, the plug-in left for it to find; its exit
  // status.
  static int Vqprint(const std::string& arguments) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(*stage_)) {
      if (entry.path().filename() == "vqprint" && entry.path().parent_path().filename() == "bin") {
        const std::string command = "env -u VQ_PLUGIN_MODULE '" + entry.path().string() + "' " +
                                    arguments + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }
  static std::string Module() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(*stage_)) {
      if (entry.path().filename() == "libqrnren.so") return entry.path().string();
    }
    return {};
  }
  static std::string* stage_;
  static std::string* linkTarget_;
  static bool installed_;
};
std::string* Installed::stage_ = nullptr;
std::string* Installed::linkTarget_ = nullptr;
bool Installed::installed_ = false;

TEST_F(Installed, VqprintFindsItsPluginAndTakesItBeforeOrAfterTheCommand) {
  ASSERT_TRUE(installed_);
  const std::string out = *stage_ + "/demo.prn";
  EXPECT_EQ(Vqprint("demo -o '" + out + "'"), 0);
  EXPECT_GT(std::filesystem::file_size(out), 1000u);
  const std::string module = Module();
  ASSERT_FALSE(module.empty());
  EXPECT_EQ(Vqprint("--plugin '" + module + "' demo -o '" + out + "'"), 0);
  EXPECT_EQ(Vqprint("demo --plugin '" + module + "' -o '" + out + "'"), 0);
  // A module that is not there is an error, named before the command or after it.
  EXPECT_EQ(Vqprint("--plugin /nonexistent/libqrnren.so demo -o '" + out + "'"), 1);
  EXPECT_EQ(Vqprint("demo --plugin /nonexistent/libqrnren.so -o '" + out + "'"), 1);
  // The link that stood at the program's place went; what it named is as it was.
  EXPECT_FALSE(std::filesystem::is_symlink(*stage_ + VQ_INSTALL_BINDIR + "/vqprint"));
  std::ifstream target(*linkTarget_);
  std::string text;
  std::getline(target, text);
  EXPECT_EQ(text, "not vqprint");
}

}  // namespace
