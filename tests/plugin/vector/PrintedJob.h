// A job of drawing calls played through the host and the plug-in module, and the stream it
// wrote printed by the reference interpreter at 600 dpi, Letter portrait: what a test checks is
// where ink lands on the sheet, in the page's device pixels.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/PclInterpreter.h"
#include "jobfile.h"
#include "player.h"

namespace vq::test {

using vq::testing::Box;
using vq::testing::Rgb;
using vq::testing::Sheet;

// Where device pixel (0, 0) prints on a Letter portrait sheet at 600 dpi: the printable origin,
// the description's margins of 100 device pixels in from the paper's left and top edges.
inline constexpr int kSheetLeft = 100;
inline constexpr int kSheetTop = 100;

// One printed sheet read in device pixels.
struct PrintedPage {
  const Sheet* sheet = nullptr;
  int left = kSheetLeft, top = kSheetTop;  // where device pixel (0, 0) prints

  Box OnSheet(const Box& device) const {
    return {device.left + left, device.top + top, device.right + left, device.bottom + top};
  }
  template <typename Predicate>
  long Count(const Box& device, Predicate&& predicate) const {
    return sheet->Count(OnSheet(device), predicate);
  }
  long Inked(const Box& device) const { return sheet->Inked(OnSheet(device)); }
  // Ink anywhere on the sheet but inside the given device boxes (which must not overlap).
  long InkedOutside(std::initializer_list<Box> boxes) const {
    long ink = sheet->Inked();
    for (const Box& box : boxes) ink -= Inked(box);
    return ink;
  }
};

// The colours the checks look for, with room for the interpreter's colour conversion.
inline bool Red(const Rgb& p) { return p.r > 200 && p.g < 80 && p.b < 80; }
inline bool Green(const Rgb& p) { return p.g > 100 && p.r < 80 && p.b < 80; }
inline bool Blue(const Rgb& p) { return p.b > 200 && p.r < 80 && p.g < 80; }
inline bool Yellow(const Rgb& p) { return p.r > 200 && p.g > 200 && p.b < 80; }
inline bool Black(const Rgb& p) { return p.r < 60 && p.g < 60 && p.b < 60; }
inline bool White(const Rgb& p) { return p.White(); }
inline bool Inked(const Rgb& p) { return p.Inked(); }

inline long Pixels(const Box& box) { return static_cast<long>(box.Width()) * box.Height(); }
// The box grown by `by` pixels on every side.
inline Box Grown(const Box& box, int by) {
  return {box.left - by, box.top - by, box.right + by, box.bottom + by};
}

// Nearly every pixel of the device box (a few at its edges may differ) passes the predicate.
template <typename Predicate>
void ExpectFilled(const PrintedPage& page, const Box& box, Predicate&& predicate,
                  const std::string& what) {
  EXPECT_GE(page.Count(box, predicate), Pixels(box) * 99 / 100) << what << " " << box;
}

struct PrintedJob {
  std::string stream;
  std::vector<std::string> trace;
  vq::testing::Interpretation printed;
  std::vector<PrintedPage> pages;

  const PrintedPage& page(size_t index = 0) const { return pages.at(index); }
  bool Traced(const std::string& text) const {
    for (const std::string& line : trace) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// Plays a job (its JSON text) and prints what it wrote.
inline PrintedJob PrintJob(const std::string& jobText) {
  PrintedJob result;
  const host::JobSpec job = host::ParseJobText(jobText, "job.json", VQ_TEST_SOURCE_DIR);
  const host::JobOutput output = host::PlayJob(job, VQ_PLUGIN_MODULE);
  result.stream = output.stream.Text();
  result.trace = output.trace.lines();
  result.printed = vq::testing::Interpret(result.stream, 600);
  EXPECT_TRUE(result.printed.ran) << result.printed.messages;
  EXPECT_EQ(result.printed.exitStatus, 0) << result.printed.messages;
  for (const Sheet& sheet : result.printed.sheets) result.pages.push_back(PrintedPage{&sheet});
  return result;
}

// A job of pages, each the given calls (a JSON list's contents), under an optional devmode
// section.
inline std::string Pages(std::initializer_list<std::string> pages,
                         const std::string& devmode = "") {
  std::string job = "{";
  if (!devmode.empty()) job += R"("devmode": )" + devmode + ",";
  job += R"("pages": [)";
  bool first = true;
  for (const std::string& calls : pages) {
    if (!first) job += ",";
    first = false;
    job += R"({"calls": [)" + calls + "]}";
  }
  return job + "]}";
}
inline std::string OnePage(const std::string& calls, const std::string& devmode = "") {
  return Pages({calls}, devmode);
}

}  // namespace vq::test
