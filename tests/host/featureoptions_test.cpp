// The printer description's option commands: what the devmode and the job's features select,
// and the commands that go out in the description's order.
#include "featureoptions.h"
#include "description_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobfile.h"

namespace vq::host {
namespace {

// A test spells out just the keys it is about, and the parser fills in the rest from the default
// description and devmode. Rejected text throws JobFileError, which the last test catches.
JobSpec Job(const std::string& text) { return ParseJobText(text, "job.json", "."); }

// What goes out when the document starts: literal bytes as they are, callbacks as {N}.
std::string JobStart(const JobSpec& job) {
  std::string text;
  // The third argument is the section for sequence items that give no order of their own, here the
  // job setup. The list after it names the sections to collect, so an option placed in the page
  // setup stays out of this text.
  for (const auto& item : CommandsAt(
           job.description, job.description.commands.jobStart, CommandSection::JobSetup,
           {CommandSection::JobSetup, CommandSection::DocSetup}, job.devmode.publicDevmode)) {
    text += item.kind == CommandItem::Kind::Literal ? item.bytes
                                                    : "{" + std::to_string(item.callback) + "}";
  }
  return text;
}

// The document setup after the printer reset of the default job frame.
std::string DocSetup(const JobSpec& job) {
  const std::string all = JobStart(job);
  // The literal is split because a hex escape takes every hex digit after it: written in one
  // piece, the E would become part of the escape.
  const std::string reset =
      "\x1b"
      "E";
  // The last reset counts, so whatever the job frame sends before it drops out. The job must keep
  // a reset in its start commands; one that replaces them has to be checked through JobStart
  // instead.
  return all.substr(all.rfind(reset) + reset.size());
}

TEST(FeatureOptions, TheDevmodeSelectsOptionsAndTheirCommandsGoOutInOrder) {
  struct Case {
    const char* name;
    const char* publicDevmode;
    const char* docSetup;
  };
  // Lengths go out in 1/720 inch. 200 mm is 5669.29 of them, sent as 5669 in the sheet size; the
  // frame takes a margin of 100 device pixels off each side, 120 units at 600 dpi, which leaves
  // 5429.29. At 1200 dpi the same pixels are 60 units, so A4's 5952.76 becomes 5832.76.
  const Case cases[] = {
      {"defaults", "{}",
       "\x1b&u600D\x1b*t600R{2}\x1b&l2A" VQ_LETTER_FRAME "\x1b&l7H{20}{11}\x1b&l1X"},
      {"A4, 3 copies, tray 2, 1200 dpi",
       R"({"dmPaperSize": 9, "dmCopies": 3, "dmDefaultSource": 258, "dmPrintQuality": 1200})",
       "\x1b&u1200D\x1b*t1200R{2}\x1b&l26A\x1b&l0e-110.4u60Z\x1b*c5832.76x8298.9Y\x1b*r0F\x1b&l1H{"
       "20}{11}\x1b&l3X"},
      // The sheet's size, the plug-in's custom paper command, then the registration.
      {"custom 200 x 300 mm",
       R"({"dmPaperSize": 256, "dmPaperWidth": 2000, "dmPaperLength": 3000})",
       "\x1b&u600D\x1b*t600R{2}\x1b&f5669I\x1b&f8504J{9}\x1b&l0e-60u120Z\x1b*c5429.29x8263.94Y\x1b*"
       "r0F\x1b&l7H{20}{11}\x1b&l1X"},
      {"no copies counts as one", R"({"dmCopies": 0})",
       "\x1b&u600D\x1b*t600R{2}\x1b&l2A" VQ_LETTER_FRAME "\x1b&l7H{20}{11}\x1b&l1X"},
  };
  for (const Case& c : cases) {
    const JobSpec job = Job(std::string(R"({"devmode": {"public": )") + c.publicDevmode + "}}");
    EXPECT_EQ(DocSetup(job), c.docSetup) << c.name;
    // Each value here is on offer or is corrected silently, as zero copies is, so no fallback note
    // may appear.
    EXPECT_TRUE(job.notes.empty()) << c.name;
  }
}

TEST(FeatureOptions, TheSelectedPaperAndResolutionReachTheDevmodeAndTheDevice) {
  JobSpec job = Job(R"({"devmode": {"public": {"dmPaperSize": 9, "dmPrintQuality": 1200}}})");
  // This refers into job, so the assignment further down changes what it shows; the second half
  // reads through job again.
  const DEVMODEW& dm = job.devmode.publicDevmode;
  // Paper sizes in the devmode are tenths of a millimetre: A4 is 210 x 297 mm.
  EXPECT_EQ(dm.dmPaperWidth, 2100);
  EXPECT_EQ(dm.dmPaperLength, 2970);
  EXPECT_EQ(std::u16string(dm.dmFormName), u"A4");
  EXPECT_EQ(dm.dmYResolution, 1200);
  EXPECT_EQ(job.description.resolution, 1200);
  EXPECT_EQ(job.description.features.at("PaperSize"), "A4");
  EXPECT_EQ(job.description.features.at("Resolution"), "1200DPI");

  job = Job(R"({"devmode": {"public": {"dmPaperSize": 256, "dmPaperWidth": 2000,
                                        "dmPaperLength": 3000}}})");
  EXPECT_EQ(job.devmode.publicDevmode.dmPaperWidth, 2000) << "a custom size keeps its own";
  EXPECT_EQ(job.devmode.publicDevmode.dmPaperLength, 3000);
}

// An option the job names in its features wins over the devmode and sets the devmode's field.
TEST(FeatureOptions, AnOptionTheJobNamesWins) {
  // The devmode asks for A4 (9) and the feature for Legal, so the field must change to 5 and the
  // length to 14 inches, 355.6 mm.
  const JobSpec job = Job(R"({"description": {"features": {"PaperSize": "LEGAL"}},
                              "devmode": {"public": {"dmPaperSize": 9}}})");
  EXPECT_EQ(job.devmode.publicDevmode.dmPaperSize, 5);
  EXPECT_EQ(job.devmode.publicDevmode.dmPaperLength, 3556);
  EXPECT_NE(DocSetup(job).find("\x1b&l3A"), std::string::npos);
}

TEST(FeatureOptions, WhatTheDescriptionDoesNotOfferFallsBackToItsDefault) {
  const JobSpec job = Job(R"({"description": {"resolution": 720},
      "devmode": {"public": {"dmPaperSize": 8, "dmDefaultSource": 99}}})");
  // The job sets no dmPrintQuality: the 720 reported comes from the description's resolution. The
  // whole list is compared, so an extra note or another order fails too.
  EXPECT_EQ(job.notes, (std::vector<std::string>{
                           "option Resolution: dmPrintQuality 720 is not offered; using 600DPI",
                           "option PaperSize: dmPaperSize 8 is not offered; using LETTER",
                           "option InputSlot: dmDefaultSource 99 is not offered; using AUTOSELECT",
                       }));
  // The fallback is written back as well as noted, so the description and the devmode agree with
  // the commands sent, which equal those of an empty devmode.
  EXPECT_EQ(job.description.resolution, 600);
  EXPECT_EQ(job.devmode.publicDevmode.dmPaperSize, 1);
  EXPECT_EQ(job.devmode.publicDevmode.dmDefaultSource, 7);
  EXPECT_EQ(DocSetup(job),
            "\x1b&u600D\x1b*t600R{2}\x1b&l2A" VQ_LETTER_FRAME "\x1b&l7H{20}{11}\x1b&l1X");
}

// A job's own options and ordered sequence items interleave with the rest by position.
TEST(FeatureOptions, OwnOptionsAndOrderedItemsInterleave) {
  // A null removes an option of the default description, whose commands would otherwise mix with
  // the expected text.
  const JobSpec job = Job(R"({"description": {
      "commands": {"jobStart": ["<a>", {"bytes": "<doc5>", "order": "docSetup.5"},
                                {"callback": 7, "order": "docSetup.1"}],
                   "pageStart": ["<page>"]},
      "options": {"Resolution": null, "Orientation": null, "InputSlot": null, "Duplex": null,
                  "Copies": null,
                  "PaperSize": {"devmode": "dmPaperSize", "order": "docSetup.5",
                                "options": {"LETTER": {"value": 1, "command": [
                                    "<letter>", {"callback": 9}, "<{copies}>"]}}},
                  "Stacker": {"order": "jobSetup.0", "default": "UP",
                              "options": {"UP": {"command": "<up>"}}},
                  "Banner": {"order": "pageSetup.9", "command": "<{copies} copies>"}}}})");
  // The item without an order follows jobSetup.0 and precedes the document setup. At docSetup.5
  // the sequence item and the paper option tie, and the sequence item goes first.
  EXPECT_EQ(JobStart(job), "<up><a>{7}<doc5><letter>{9}<1>");
  std::string page;
  for (const auto& item :
       CommandsAt(job.description, job.description.commands.pageStart, CommandSection::PageSetup,
                  {CommandSection::PageSetup}, job.devmode.publicDevmode)) {
    // Only literal items are ordered into this page, so the kind needs no check.
    page += item.bytes;
  }
  EXPECT_EQ(page, "<page><1 copies>");
}

// The custom range as the plug-in reads it: the first two numbers between underscores.
TEST(FeatureOptions, TheCustomRangeIsReadAsThePluginReadsIt) {
  struct Case {
    const char* option;  // null: no ActualCustomRange feature
    long width, length;  // 0: no range
  };
  // Empty pieces are skipped and numbers after the second ignored, so "__900__800_7" gives 900 and
  // 800. A lone number, a zero or letters give no range.
  const Case cases[] = {
      {"215900_355600", 215900, 355600},
      {"__900__800_7", 900, 800},
      {"300", 0, 0},
      {"0_355600", 0, 0},
      {"abc_def", 0, 0},
      {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    PrinterDescription description;
    // A std::string cannot be made from a null pointer, so the null case leaves the feature out.
    if (c.option != nullptr) description.features["ActualCustomRange"] = c.option;
    const auto range = CustomRangeOf(description);
    SCOPED_TRACE(c.option != nullptr ? c.option : "no feature");
    ASSERT_EQ(range.has_value(), c.width > 0);
    if (range) {
      EXPECT_EQ(range->width, c.width);
      EXPECT_EQ(range->length, c.length);
    }
  }
  const auto offered = CustomRangeOf(DefaultPrinterDescription());
  ASSERT_TRUE(offered.has_value());
  // The range is in thousandths of a millimetre: 215.9 x 355.6 mm, the size of Legal paper.
  EXPECT_EQ(offered->width, 215900);
  EXPECT_EQ(offered->length, 355600);
}

TEST(FeatureOptions, BadOptionCommandsNameTheirKey) {
  struct Case {
    const char* options;
    const char* path;
  };
  // The path leads to the innermost key at fault, with list positions counted from 0: in ["x", 5]
  // the number is command[1].
  const Case cases[] = {
      {R"({"Copies": {"order": "docSetup.20", "command": "\u001b&l{pages}X"}})",
       "description.options.Copies.command"},
      {R"({"Copies": {"order": "docSetup.20", "command": "\u001b&l{copiesX"}})",
       "description.options.Copies.command"},
      {R"({"Copies": {"order": "setup.20", "command": "x"}})", "description.options.Copies.order"},
      {R"({"Copies": {"order": "docSetup.x", "command": "x"}})",
       "description.options.Copies.order"},
      {R"({"Tray": {"order": "docSetup.1", "devmode": "dmCopies", "options": {}}})",
       "description.options.Tray.devmode"},
      {R"({"Tray": {"order": "docSetup.1", "devmode": "dmDefaultSource",
                    "options": {"T1": {"command": "x"}}}})",
       "description.options.Tray.options.T1"},
      {R"({"Tray": {"order": "docSetup.1", "default": "T9", "options": {"T1": {}}}})",
       "description.options.Tray.default"},
      {R"({"Tray": {"order": "docSetup.1", "options": {"T1": {"command": ["x", "{pages}"]}}}})",
       "description.options.Tray.options.T1.command[1]"},
      {R"({"Tray": {"order": "docSetup.1", "options": {"T1": {"command": ["x", 5]}}}})",
       "description.options.Tray.options.T1.command[1]"},
  };
  for (const Case& c : cases) {
    try {
      Job(std::string(R"({"description": {"options": )") + c.options + "}}");
      // Reached only if the parser accepts the text; an exception of another type escapes the
      // catch and fails the test.
      ADD_FAILURE() << "accepted " << c.options;
    } catch (const JobFileError& error) {
      EXPECT_EQ(error.keyPath(), c.path) << c.options;
    }
  }
  try {
    // An order may move an item within the sections sent at its own point of the job, and the job
    // setup is over when a page starts.
    Job(R"({"description": {"commands": {"pageStart": [{"bytes": "x", "order": "jobSetup.1"}]}}})");
    ADD_FAILURE() << "a page-start item in the job setup was accepted";
  } catch (const JobFileError& error) {
    EXPECT_EQ(error.keyPath(), "description.commands.pageStart[0].order");
  }
}

}  // namespace
}  // namespace vq::host
