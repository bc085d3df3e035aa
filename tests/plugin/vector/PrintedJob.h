// A job of drawing calls played through the host and the plug-in module, and the stream it
// wrote printed by the reference interpreter at 600 dpi, Letter portrait: what a test checks is
// where ink lands on the sheet, in the page's device pixels.
//
// Every page of a job made by OnePage/Pages ends with a small black reference square, and the
// sheet's device origin is measured from where it printed: the checks hold wherever the
// printable area sits on the paper.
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

// The reference square, in device pixels, and the farthest its sheet position may lie from
// them (the printable origin's distance from the paper's corner).
inline constexpr Box kReferenceMark{4300, 5900, 4340, 5940};
inline constexpr int kLargestMargin = 400;
inline const char kReferenceCall[] =
    R"({"call": "BitBlt", "target": [4300, 5900, 4340, 5940], "brush": "#000000", "rop": "PATCOPY"})";

// One printed sheet read in device pixels.
struct PrintedPage {
  const Sheet* sheet = nullptr;
  int left = 0, top = 0;  // where device pixel (0, 0) printed
  bool placed = false;

  Box OnSheet(const Box& device) const {
    return {device.left + left, device.top + top, device.right + left, device.bottom + top};
  }
  template <typename Predicate>
  long Count(const Box& device, Predicate&& predicate) const {
    return sheet->Count(OnSheet(device), predicate);
  }
  long Inked(const Box& device) const { return sheet->Inked(OnSheet(device)); }
  // Ink anywhere on the sheet but inside the given device boxes (which must not overlap) and
  // the reference square.
  long InkedOutside(std::initializer_list<Box> boxes) const {
    long ink = sheet->Inked() - Inked(kReferenceMark);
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

inline PrintedPage Place(const Sheet& sheet) {
  PrintedPage page{&sheet};
  const Box search{kReferenceMark.left, kReferenceMark.top, kReferenceMark.right + kLargestMargin,
                   kReferenceMark.bottom + kLargestMargin};
  Box found{search.right, search.bottom, search.left, search.top};
  for (int y = search.top; y < std::min(search.bottom, sheet.height); ++y) {
    for (int x = search.left; x < std::min(search.right, sheet.width); ++x) {
      if (!sheet.At(x, y).Inked()) continue;
      found.left = std::min(found.left, x);
      found.top = std::min(found.top, y);
      found.right = std::max(found.right, x + 1);
      found.bottom = std::max(found.bottom, y + 1);
    }
  }
  page.placed = !found.Empty() && found.Width() == kReferenceMark.Width() &&
                found.Height() == kReferenceMark.Height();
  page.left = found.left - kReferenceMark.left;
  page.top = found.top - kReferenceMark.top;
  return page;
}

// Plays a job (its JSON text) and prints what it wrote; every sheet is placed by its reference
// square (a test fails when one is missing).
inline PrintedJob PrintJob(const std::string& jobText) {
  PrintedJob result;
  const host::JobSpec job = host::ParseJobText(jobText, "job.json", VQ_TEST_SOURCE_DIR);
  const host::JobOutput output = host::PlayJob(job, VQ_PLUGIN_MODULE);
  result.stream = output.stream.Text();
  result.trace = output.trace.lines();
  result.printed = vq::testing::Interpret(result.stream, 600);
  EXPECT_TRUE(result.printed.ran) << result.printed.messages;
  EXPECT_EQ(result.printed.exitStatus, 0) << result.printed.messages;
  for (const Sheet& sheet : result.printed.sheets) {
    result.pages.push_back(Place(sheet));
    EXPECT_TRUE(result.pages.back().placed)
        << "sheet " << result.pages.size() << ": no reference square";
  }
  return result;
}

// A job of pages, each the given calls (a JSON list's contents) and the reference square, under
// an optional devmode section.
inline std::string Pages(std::initializer_list<std::string> pages,
                         const std::string& devmode = "") {
  std::string job = "{";
  if (!devmode.empty()) job += R"("devmode": )" + devmode + ",";
  job += R"("pages": [)";
  bool first = true;
  for (const std::string& calls : pages) {
    if (!first) job += ",";
    first = false;
    job += R"({"calls": [)" + calls + (calls.empty() ? "" : ",") + kReferenceCall + "]}";
  }
  return job + "]}";
}
inline std::string OnePage(const std::string& calls, const std::string& devmode = "") {
  return Pages({calls}, devmode);
}

}  // namespace vq::test
