// The reference PCL interpreter as the tests' printer: a stream goes in, the sheets it prints
// come out as pictures of the whole physical page, so that a test checks what lands on paper
// (where, in which colour, and that nothing else does), not what the project's own decoder
// thinks the bytes mean.
//
// The interpreter is a tool beside the project, found through VQ_PCL_INTERPRETER; a test that
// needs it starts with VQ_REQUIRE_INTERPRETER(), which skips with a message where it is absent.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vq::testing {

// The interpreter's path, or empty when the environment names none that exists.
inline std::string ReferenceInterpreter() {
  const char* path = std::getenv("VQ_PCL_INTERPRETER");
  if (path == nullptr || *path == '\0') return {};
  if (access(path, X_OK) != 0) return {};
  return path;
}

#define VQ_REQUIRE_INTERPRETER()                                                               \
  do {                                                                                         \
    if (::vq::testing::ReferenceInterpreter().empty()) {                                       \
      GTEST_SKIP() << "no reference PCL interpreter: set VQ_PCL_INTERPRETER to run this test"; \
    }                                                                                          \
  } while (0)

struct Rgb {
  unsigned char r = 255, g = 255, b = 255;
  bool operator==(const Rgb&) const = default;
  bool White() const { return r == 255 && g == 255 && b == 255; }
  // Anything a reader would see as a mark: darker than a light grey in any channel.
  bool Inked() const { return r < 224 || g < 224 || b < 224; }
  int Grey() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool Empty() const { return right <= left || bottom <= top; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Box&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "[" << b.left << "," << b.top << " - " << b.right << "," << b.bottom << ")";
}

// One printed sheet, the whole physical page at the resolution asked for.
struct Sheet {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;

  const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

  template <typename Predicate>
  long Count(const Box& box, Predicate&& predicate) const {
    long count = 0;
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, height); ++y) {
      for (int x = std::max(box.left, 0); x < std::min(box.right, width); ++x) {
        if (predicate(At(x, y))) ++count;
      }
    }
    return count;
  }
  Box All() const { return {0, 0, width, height}; }
  long Inked(const Box& box) const {
    return Count(box, [](const Rgb& p) { return p.Inked(); });
  }
  long Inked() const { return Inked(All()); }
  // The smallest box holding every inked pixel; empty when nothing printed.
  Box InkBounds() const {
    return Bounds([](const Rgb& p) { return p.Inked(); });
  }
  // The smallest box holding every pixel the predicate takes; empty when there is none.
  template <typename Predicate>
  Box Bounds(Predicate&& predicate) const {
    Box b{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (!predicate(At(x, y))) continue;
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
    }
    return b.Empty() ? Box{} : b;
  }
};

struct Interpretation {
  bool ran = false;  // the interpreter started and ended by itself
  int exitStatus = -1;
  std::string messages;  // what it wrote on standard error: warnings deserve a test's attention
  std::vector<Sheet> sheets;
};

namespace detail {

inline bool ReadPpm(const std::string& path, Sheet& sheet) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  auto token = [&in]() {
    std::string text;
    char c;
    while (in.get(c)) {
      if (c == '#') {
        while (in.get(c) && c != '\n') {
        }
        continue;
      }
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (!text.empty()) break;
        continue;
      }
      text += c;
    }
    return text;
  };
  if (token() != "P6") return false;
  const int width = std::atoi(token().c_str());
  const int height = std::atoi(token().c_str());
  const int maxValue = std::atoi(token().c_str());
  if (width <= 0 || height <= 0 || maxValue != 255) return false;
  std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 3);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return false;
  sheet.width = width;
  sheet.height = height;
  sheet.pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < sheet.pixels.size(); ++i) {
    sheet.pixels[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  }
  return true;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace detail

// Has the interpreter print `stream` at `dpi` and returns every sheet it printed. Empty (ran
// false) without an interpreter.
inline Interpretation Interpret(const std::string& stream, int dpi = 100) {
  Interpretation result;
  const std::string interpreter = ReferenceInterpreter();
  if (interpreter.empty()) return result;
  static std::atomic<int> serial{0};
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) /
      ("pcl-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string input = (dir / "job.prn").string();
  std::ofstream(input, std::ios::binary) << stream;
  const std::string errors = (dir / "stderr.txt").string();
  const std::string output = "-sOutputFile=" + (dir / "page-%d.ppm").string();
  const std::string resolution = "-r" + std::to_string(dpi);

  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, 2);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execl(interpreter.c_str(), interpreter.c_str(), "-dNOPAUSE", "-dBATCH", "-dQUIET",
          "-sDEVICE=ppmraw", resolution.c_str(), output.c_str(), input.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.ran = true;
    result.exitStatus = WEXITSTATUS(status);
  }
  result.messages = detail::ReadText(errors);
  for (int page = 1;; ++page) {
    Sheet sheet;
    if (!detail::ReadPpm((dir / ("page-" + std::to_string(page) + ".ppm")).string(), sheet)) break;
    result.sheets.push_back(std::move(sheet));
  }
  std::filesystem::remove_all(dir);
  return result;
}

// Writes a sheet as a binary PPM, for a person to look at when a test fails.
inline void WritePpm(const Sheet& sheet, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << sheet.width << " " << sheet.height << "\n255\n";
  for (const Rgb& p : sheet.pixels) out << p.r << p.g << p.b;
}

}  // namespace vq::testing
