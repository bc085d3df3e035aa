// A temporary directory under the build tree, readable by everyone (a scheduler's filters and
// backends run as another user), removed with the object; and a whole file read back.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vq::test {

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TempDirectory {
 public:
  explicit TempDirectory(const std::string& stem) {
    std::string pattern = std::string(VQ_TEST_BINARY_DIR) + "/" + stem + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    if (!path_.empty()) chmod(path_.c_str(), 0755);
  }
  void Keep() { keep_ = true; }
  ~TempDirectory() {
    if (!path_.empty() && !keep_) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  bool keep_ = false;
};

}  // namespace vq::test
