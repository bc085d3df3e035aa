// The host drives the real plug-in module through a job in its lifecycle order.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddi/builders.h"
#include "description_fixture.h"
#include "gdi/textobjects.h"
#include "jobfile.h"
#include "player.h"
#include "unidrv/printoem.h"

namespace vq::host {
namespace {

JobSpec Job(const std::string& text) { return ParseJobText(text, "test.json", "."); }

// The position of the first trace line that starts with `prefix`, or npos.
size_t Find(const Trace& trace, const std::string& prefix, size_t from = 0) {
  const auto& lines = trace.lines();
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) == 0) return i;
  }
  return std::string::npos;
}

TEST(Player, CallsThePluginInLifecycleOrder) {
  const JobOutput output = PlayJob(Job("{}"), VQ_PLUGIN_MODULE);
  const Trace& trace = output.trace;
  const std::vector<std::string> order = {
      "PublishDriverInterface result 0x00000000",
      "GetInfo signature=0x56515549 interface=0x00010000 version=0x0011000B",
      "EnableDriver hooks 23",
      "DevMode SIZE",
      "DevMode DEFAULT",
      "DevMode MERGE",
      "EnablePDEV GDIINFO ",
      "DriverDMS result 0x00000000",
      "host DrvStartDoc",
      "callback 1",
      "StartDoc result 1",
      "host DrvStartPage",
      "host DrvSendPage",
      "host DrvEndDoc",
      "Release count 0",
      "DllCanUnloadNow result 0x00000000",
  };
  size_t at = 0;
  for (const auto& prefix : order) {
    const size_t found = Find(trace, prefix, at);
    ASSERT_NE(found, std::string::npos) << "missing after line " << at << ": " << prefix << "\n"
                                        << trace.Text();
    at = found + 1;
  }
}

TEST(Player, WritesTheDescriptionsJobFrame) {
  const JobOutput output = PlayJob(Job(R"({"description": {"commands": {
      "jobStart": ["<start>", {"callback": 6}], "pageStart": ["<page>"],
      "pageEnd": ["<end>"], "jobEnd": ["<done>"]}},
      "pages": [{"calls": []}, {"calls": []}]})"),
                                   VQ_PLUGIN_MODULE);
  // The selected options' commands follow the job setup, in the document setup; the paper's
  // page command goes before the page setup's own.
  EXPECT_EQ(output.stream.Text(), "<start>\x1b&u600D\x1b*t600R\x1b&l0o\x1b&l2A" VQ_LETTER_FRAME
                                  "\x1b&l7H\x1b&l0S\x1b&l1X" VQ_LETTER_PAGE
                                  "<page><end>\x0c" VQ_LETTER_PAGE "<page><end>\x0c<done>");
  EXPECT_NE(Find(output.trace, "callback 6"), std::string::npos);
}

TEST(Player, TracesEscapeResultsAndOutput) {
  const JobOutput output =
      PlayJob(Job(R"({"pages": [{"calls": [{"call": "Escape", "escape": 4242, "input": "01 02",
              "outputSize": 3, "outputFill": 171}]}]})"),
              VQ_PLUGIN_MODULE);
  const size_t escape = Find(output.trace, "escape 4242 ");
  ASSERT_NE(escape, std::string::npos) << output.trace.Text();
  EXPECT_EQ(output.trace.lines()[escape], "escape 4242 result 0 output ababab");
  EXPECT_NE(Find(output.trace, "host DrvEscape"), std::string::npos);
  // A trace that is not written holds only the count of the bytes.
  PlayOptions countsOnly;
  countsOnly.traceData = false;
  const JobOutput untraced = PlayJob(Job(R"({"pages": [{"calls": [{"call": "Escape", "escape": 4242,
              "outputSize": 3, "outputFill": 171}]}]})"),
                                     VQ_PLUGIN_MODULE, {}, countsOnly);
  EXPECT_NE(Find(untraced.trace, "escape 4242 result 0 output (3 bytes)"), std::string::npos)
      << untraced.trace.Text();
}

TEST(Player, AMissingModuleIsAHostError) {
  EXPECT_THROW(PlayJob(Job("{}"), "/nonexistent/libqrnren.so"), HostError);
}

// The module as a COM server: only its two exports are visible, and it may be unloaded only
// when no plug-in object is alive and the server is not locked.
class Module : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(VQ_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    getClassObject_ = reinterpret_cast<PFN_DllGetClassObject>(dlsym(handle_, "DllGetClassObject"));
    canUnloadNow_ = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(handle_, "DllCanUnloadNow"));
    ASSERT_NE(getClassObject_, nullptr);
    ASSERT_NE(canUnloadNow_, nullptr);
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }
  IClassFactory* Factory() {
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject_(kRenderPluginClassId, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory)),
              S_OK);
    return factory;
  }

  void* handle_ = nullptr;
  PFN_DllGetClassObject getClassObject_ = nullptr;
  PFN_DllCanUnloadNow canUnloadNow_ = nullptr;
};

TEST_F(Module, CanUnloadOnlyWithoutLiveObjectsOrLocks) {
  EXPECT_EQ(canUnloadNow_(), S_OK);
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  IPrintOemUni* plugin = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni, reinterpret_cast<void**>(&plugin)),
            S_OK);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(canUnloadNow_(), S_OK);

  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(canUnloadNow_(), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(Module, ExportsOnlyTheServerEntryPoints) {
  // Internal names stay hidden, whatever they are; a few likely ones are checked.
  for (const char* name :
       {"_ZN2vq12RenderPluginD0Ev", "hookTable", "liveObjectCount", "serverLockCount"}) {
    EXPECT_EQ(dlsym(handle_, name), nullptr) << name;
  }
  IClassFactory* factory = nullptr;
  const GUID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(getClassObject_(other, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
}  // namespace vq::host

namespace vq::host {
namespace {

// A page the plug-in leaves to the host (it prints raster) is banded.
TEST(Player, PlaysABandedPageUntilTheOriginReportsTheEnd) {
  const JobOutput output =
      PlayJob(Job(R"({"description": {"bands": 3, "commands": {"pageStart": ["<page>"],
              "pageEnd": ["<end>"]}, "features": {"GraphicsMode": "RASTERMODE"}},
              "pages": [{"calls": [{"call": "Callback", "callback": 6}]}]})"),
              VQ_PLUGIN_MODULE);
  std::vector<std::string> bandLines;
  for (const auto& line : output.trace.lines()) {
    if (line.rfind("band ", 0) == 0 || line.rfind("host DrvStartBanding", 0) == 0 ||
        line.rfind("host DrvNextBand", 0) == 0 || line == "callback 6") {
      bandLines.push_back(line);
    }
  }
  const std::vector<std::string> expected = {"host DrvStartBanding", "band 0,0",    "callback 6",
                                             "host DrvNextBand",     "band 0,2200", "callback 6",
                                             "host DrvNextBand",     "band 0,4400", "callback 6",
                                             "host DrvNextBand"};
  EXPECT_EQ(bandLines, expected) << output.trace.Text();
  EXPECT_NE(output.stream.Text().find("<page><end>"), std::string::npos);
}

// A plug-in that hooks the drawing calls (it draws its pages in VQ-GL/2) manages the page
// surface, and its pages are played whole between StartPage and SendPage, however many bands
// the description asks for: each page ends with its form feed.
TEST(Player, DoesNotBandThePagesOfAPluginThatManagesTheSurface) {
  const JobOutput output =
      PlayJob(Job(R"({"description": {"bands": 2, "commands": {"pageStart": ["<page>"],
              "pageEnd": ["<end>"]}},
              "pages": [{"calls": [{"call": "Callback", "callback": 6}]}, {}]})"),
              VQ_PLUGIN_MODULE);
  EXPECT_NE(Find(output.trace, "DriverDMS result 0x00000000 flags 0x0003A4FF"), std::string::npos)
      << output.trace.Text();
  EXPECT_NE(Find(output.trace, "pages are not banded"), std::string::npos);
  EXPECT_EQ(Find(output.trace, "host DrvStartBanding"), std::string::npos);
  EXPECT_EQ(Find(output.trace, "band "), std::string::npos);
  const std::string stream = output.stream.Text();
  size_t pages = 0;
  for (size_t at = stream.find("<end>\x0c"); at != std::string::npos;
       at = stream.find("<end>\x0c", at + 1)) {
    ++pages;
  }
  EXPECT_EQ(pages, 2u) << stream;
}

}  // namespace
}  // namespace vq::host

namespace vq::host {
namespace {

// Every drawing call reaches a hook (the plug-in's or the host's) with its engine objects, and
// nothing the host made for a call outlives it.
TEST(Player, PlaysEveryDrawingCallAndFreesItsObjects) {
  const JobSpec job = LoadJobFile(std::string(VQ_TEST_SOURCE_DIR) + "/jobs/drawing-calls.json");
  const size_t engineBefore = LiveEngineObjectCount();
  const size_t gdiBefore = LiveGdiObjectCount();
  const JobOutput output = PlayJob(job, VQ_PLUGIN_MODULE);
  for (const char* call :
       {"FillPath", "StrokePath", "StrokeAndFillPath", "Paint", "LineTo", "BitBlt", "CopyBits",
        "StretchBlt", "StretchBltROP", "PlgBlt", "TransparentBlt", "AlphaBlend", "GradientFill",
        "TextOut", "TextOutAsBitmap"}) {
    EXPECT_NE(Find(output.trace, std::string(call) + " result "), std::string::npos) << call;
  }
  EXPECT_EQ(Find(output.trace, "engine objects left"), std::string::npos);
  EXPECT_EQ(LiveEngineObjectCount(), engineBefore);
  EXPECT_EQ(LiveGdiObjectCount(), gdiBefore);
}

// A call whose objects the engine cannot make is a fault of the job file, named by its place.
TEST(Player, AFontThatCannotDrawIsNamedByItsCall) {
  try {
    const std::string notAFont = std::string(VQ_TEST_SOURCE_DIR) + "/host/player_test.cpp";
    PlayJob(Job(R"({"system": {"fonts": {"Broken": ")" + notAFont + R"("}},
                    "pages": [{"calls": [{"call": "TextOut", "text": "x", "origin": [0, 0],
                                          "font": {"face": "Broken"}}]}]})"),
            VQ_PLUGIN_MODULE);
    ADD_FAILURE() << "a font file that is no font was drawn with";
  } catch (const JobFileError& error) {
    EXPECT_EQ(error.keyPath(), "pages[0].calls[0]");
  }
}

// A job stopped in the middle of a page leaves nothing of it to the next job of the process,
// whose device may well lie at the same address: the next job's stream is what it makes alone.
TEST(Player, AJobStoppedMidPageLeavesNoPageBehind) {
  const std::string notAFont = std::string(VQ_TEST_SOURCE_DIR) + "/host/player_test.cpp";
  const std::string fill =
      R"({"call": "FillPath", "path": "M100 100 L400 100 L250 300 Z", "brush": "#ff0000"})";
  const JobSpec good = Job(R"({"pages": [{"calls": [)" + fill + "]}]}");
  const JobSpec stopped = Job(R"({"system": {"fonts": {"Broken": ")" + notAFont + R"("}},
      "pages": [{"calls": [)" +
                              fill + R"(, {"call": "TextOut", "text": "x", "origin": [0, 0],
                                              "font": {"face": "Broken"}}]}]})");
  // The page as the printer reads it, after the job's own identifiers and time.
  const auto page = [&good] {
    const std::string stream = PlayJob(good, VQ_PLUGIN_MODULE).stream.Text();
    return stream.substr(stream.find("@PJL ENTER LANGUAGE"));
  };
  const std::string alone = page();
  EXPECT_THROW(PlayJob(stopped, VQ_PLUGIN_MODULE), JobFileError);
  EXPECT_EQ(page(), alone);
}

}  // namespace
}  // namespace vq::host

namespace vq::host {
namespace {

// A FillPath on a colour vector page goes to the plug-in's hook, which brings the printer into
// VQ-GL/2 with the document setup at 600 dpi.
TEST(Player, AFillPathOnAVectorPageSendsTheDocumentSetup) {
  const JobSpec job =
      LoadJobFile(std::string(VQ_TEST_SOURCE_DIR) + "/jobs/fillpath-document-setup.json");
  const JobOutput output = PlayJob(job, VQ_PLUGIN_MODULE);
  EXPECT_EQ(Find(output.trace, "host DrvFillPath"), std::string::npos);
  EXPECT_NE(Find(output.trace, "FillPath result 1"), std::string::npos);
  EXPECT_NE(output.stream.Text().find(
                "\x1b%1BIN;TR0;IR0,100,100,0;SC0,1.693333,0,-1.693333,2;WU0;PW0;LT;LA2,1;LA1,1;"
                "LA3,0;NP12;PC0,255,255,255;PC1,0,0,0;PP1;FT1;"),
            std::string::npos);
}

}  // namespace
}  // namespace vq::host
