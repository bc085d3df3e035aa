/*
 * Drives the VQ-GL/2 writer on a test device and compares the exact bytes it spools. Setup
 * requests only mark work as pending; the next vector write, or RunPendingVectorSetup, sends the
 * setup and clears the mark. The emitters then rely on values remembered in the pdev to leave out
 * repeats, and further tests cover number formats, ROPs, input windows and the inputs that are
 * refused. Steps within a test build on each other, because the spool is cleared between them
 * while the remembered state stays.
 */
#include "vector/VectorWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/PclOutput.h"
#include "devicecmd/ColourControl.h"
#include "plugin/PluginFixture.h"
#include "vector/VectorRect.h"
#include "vector/VectorSetup.h"
#include "vector/VectorState.h"
#include "win32/errors.h"

namespace vq::test {
namespace {

using namespace std::string_literals;

// The vector text of every setup at 600 dpi, after "\x1b%1B".
const std::string kSetupText600 =
    "IN;TR0;IR0,100,100,0;SC0,1.693333,0,-1.693333,2;WU0;PW0;LT;LA2,1;LA1,1;LA3,0;NP12;"
    "PC0,255,255,255;PC1,0,0,0;PP1;FT1;";
// The document's part: palette copy, palette 1 selected, the host's moves to the origin and
// the picture-frame anchor.
const std::string kDocumentStart600 = "\x1b&p1i6C\x1b&p1S\x1b*p0X\x1b*p0Y\x1b*c0T\x1b%1B";

// A colour device context at 600 dpi, the printer in PCL, no palette selected yet.
class VectorWriterTest : public PluginTest {
 protected:
  // The writer converts device units with the resolution and picks palettes in colour mode, so
  // both are set before the plug-in is enabled. What enabling wrote is then dropped.
  void SetUp() override {
    PluginTest::SetUp();
    device_->publicDevmode().dmYResolution = 600;
    device_->SetPrivateDevmode(PrivateDevmode(kColorModeColour));
    PublishAndEnable();
    device_->spool().Clear();
  }
  // The printer in VQ-GL/2 with the vector palette active and nothing pending.
  void InVectorMode() {
    // Sets the state without writing anything, so a following step spools its own command and no
    // language or palette switch. The remembered pen, line and window values are left as they are.
    pdev()->vectorSetupFlags = 0;
    pdev()->inVectorMode = 1;
    pdev()->currentColourContext = kColourContextVector;
    pdev()->currentRenderMode = kVectorPalette;
  }
  bool Write(const std::string& text) { return WriteVector(devobj(), text.data(), text.size()); }
  // The bytes a step wrote.
  std::string Written(const std::function<void()>& step) {
    // Clears the output only. Remembered values survive, which is what lets a second call show
    // that nothing is repeated.
    device_->spool().Clear();
    step();
    return Spool();
  }
};

TEST_F(VectorWriterTest, TheDocumentSetupCoversTheFirstPageAndEachPageGetsItsOwn) {
  RequestDocumentVectorSetup(devobj());
  // The document request marks both parts, 3; a page request alone marks 1, as on the next page
  // below.
  EXPECT_EQ(pdev()->vectorSetupFlags, 3);
  RequestPageVectorSetup(devobj());  // StartPage of the first page
  // The page request must not lower the pending 3 to 1, or the first page would lose the
  // document's part.
  EXPECT_EQ(pdev()->vectorSetupFlags, 3);
  // The pending setup goes out ahead of the caller's own text, and only once.
  EXPECT_EQ(Written([&] { EXPECT_TRUE(Write("PA;")); }), kDocumentStart600 + kSetupText600 + "PA;");
  EXPECT_EQ(pdev()->vectorSetupFlags, 0);
  EXPECT_EQ(Written([&] { EXPECT_TRUE(Write("PA;")); }), "PA;");

  // The next page: the request leaves VQ-GL/2, the setup has no picture-frame part, and palette
  // 1 is still the selected one.
  EXPECT_EQ(Written([&] { RequestPageVectorSetup(devobj()); }), "\x1b%0A");
  EXPECT_EQ(pdev()->vectorSetupFlags, 1);
  EXPECT_EQ(Written([&] { EXPECT_TRUE(RunPendingVectorSetup(devobj())); }),
            "\x1b&p1i6C\x1b%1B" + kSetupText600);
  // With nothing pending the run still succeeds.
  EXPECT_EQ(Written([&] { EXPECT_TRUE(RunPendingVectorSetup(devobj())); }), "");
}

TEST_F(VectorWriterTest, ThePageSetupSelectsThePaletteAndScalesToTheResolution) {
  // Half the resolution doubles the scale: 1.693333 at 600 dpi becomes 3.386667 at 300.
  device_->publicDevmode().dmYResolution = 300;
  // The request itself leaves VQ-GL/2, and Written drops those bytes before the setup runs. No
  // palette was selected before, so this page setup includes the selection.
  pdev()->inVectorMode = 1;
  RequestPageVectorSetup(devobj());
  EXPECT_EQ(Written([&] { EXPECT_TRUE(RunPendingVectorSetup(devobj())); }),
            "\x1b&p1i6C\x1b&p1S\x1b%1B"
            "IN;TR0;IR0,100,100,0;SC0,3.386667,0,-3.386667,2;WU0;PW0;LT;LA2,1;LA1,1;LA3,0;NP12;"
            "PC0,255,255,255;PC1,0,0,0;PP1;FT1;");
  EXPECT_EQ(pdev()->currentColourContext, kColourContextVector);
}

// The setup's "IN;" clears the printer's window: the same clip on the next page is sent again.
TEST_F(VectorWriterTest, TheWindowIsSentAgainAfterASetup) {
  const RECTL clip{100, 200, 400, 300};
  InVectorMode();
  // Each edge moves out by one and the order is left, bottom, right, top: 100,200,400,300 becomes
  // 99,301,401,199.
  EXPECT_EQ(Written([&] { SetInputWindow(devobj(), &clip, false); }), "IW99,301,401,199;");
  RequestPageVectorSetup(devobj());
  ASSERT_TRUE(RunPendingVectorSetup(devobj()));
  // Without the setup in between, this unchanged window would write nothing.
  EXPECT_EQ(Written([&] { SetInputWindow(devobj(), &clip, false); }), "IW99,301,401,199;");
}

TEST_F(VectorWriterTest, SetupRequestsEmptyThePenColourCaches) {
  for (auto request : {RequestDocumentVectorSetup, RequestPageVectorSetup}) {
    auto& caches = pdev()->vectorStateCaches;
    // Both caches start with a used slot and a wrong first pen, so a request that skipped either
    // of them would show.
    caches.strokePenCache = {0, {{3, 0x123456}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}};
    caches.fillPenCache = caches.strokePenCache;
    request(devobj());
    // With five slots each, the stroke pens run from 2 to 6 and the fill pens from 7 to 11. They
    // do not overlap, and they end inside the twelve pens the setup declares.
    EXPECT_EQ(caches.strokePenCache.firstPen, 2);
    EXPECT_EQ(caches.fillPenCache.firstPen, 7);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(caches.strokePenCache.slots[i].useCount, -1);
      EXPECT_EQ(caches.fillPenCache.slots[i].useCount, -1);
    }
  }
}

TEST_F(VectorWriterTest, VectorWritesSwitchLanguagesOnlyWhenNeeded) {
  // The vector palette active: entering is all it takes.
  pdev()->currentColourContext = kColourContextVector;
  // Two vector writes in a row share one switch. The PCL bytes leave VQ-GL/2 first, so the last
  // write has to enter it again.
  EXPECT_EQ(Written([&] {
              Write("PU;");
              Write("PD;");
              WritePclBytes(devobj(), "\x1b&l0O", 5);
              Write("PU;");
            }),
            "\x1b%1BPU;PD;\x1b%0A\x1b&l0O\x1b%1BPU;");
  // Another palette in use: palette 1 first, and the current colour becomes unknown.
  EndVectorMode(devobj());
  ASSERT_TRUE(SelectPalette(devobj(), kTextPalette));
  // Any value but -1 would do: it has to be overwritten, because a colour set under the other
  // palette says nothing about this one.
  pdev()->currentColourSetting = 7;
  EXPECT_EQ(Written([&] { Write("PU;"); }), "\x1b&p1S\x1b%1BPU;");
  EXPECT_EQ(pdev()->currentColourContext, kColourContextVector);
  EXPECT_EQ(pdev()->currentColourSetting, -1);
}

TEST_F(VectorWriterTest, CommandsFormatTheirParameters) {
  std::vector<std::int32_t> many;
  std::string manyText = "PD";
  // Twenty values are more than one write takes, and the pieces must join without a missing or
  // doubled comma.
  for (int i = 1; i <= 20; ++i) {
    many.push_back(i * 10);
    manyText += std::to_string(i * 10) + (i < 20 ? "," : ";");
  }
  struct Case {
    const char* name;
    // Kept as a function so that it runs after InVectorMode has prepared the state.
    std::function<bool()> call;
    std::string expected;
  };
  // The %f of WriteVectorFormat takes an integer count of millionths, not a double: 42333 is
  // written as 0.042333 and 1500000 as 1.5, without trailing zeros.
  const Case cases[] = {
      {"no value", [&] { return WriteVectorCommand(devobj(), "IN", {}); }, "IN;"},
      {"two values",
       [&] {
         return WriteVectorCommand(devobj(), "LA", {2, 1});
       },
       "LA2,1;"},
      {"extremes",
       [&] {
         return WriteVectorCommand(devobj(), "PA",
                                   {std::numeric_limits<std::int32_t>::min(), -1, 0});
       },
       "PA-2147483648,-1,0;"},
      {"more values than one write holds", [&] { return WriteVectorCommand(devobj(), "PD", many); },
       manyText},
      {"millionths",
       [&] { return WriteVectorFormat(devobj(), "X%f,%f,%f,%f;", 0, 1500000, 42333, -250000); },
       "X0,1.5,0.042333,-0.25;"},
  };
  for (const Case& c : cases) {
    InVectorMode();
    EXPECT_EQ(Written([&] { EXPECT_TRUE(c.call()) << c.name; }), c.expected) << c.name;
  }
}

TEST_F(VectorWriterTest, AFormattedCommandTooLongForItsBufferIsDroppedWhole) {
  InVectorMode();
  const std::string label(300, 'A');
  // Cleared so that the code checked below can only come from this call.
  SetLastError(0);
  // Nothing may go out in part: a command cut off before its end would take the following bytes as
  // its own.
  EXPECT_EQ(Written([&] { EXPECT_FALSE(WriteVectorFormat(devobj(), "LB%s;", label.c_str())); }),
            "");
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(VectorWriterTest, RealsBecomeMillionthsOrAreRefused) {
  struct Case {
    double value;
    bool fits;
    std::int32_t millionths;
  };
  // Between 2^30 and 2^31 neighbouring floats lie 128 apart. 2147000000 is halfway between two of
  // them and goes to the even one, 2147000064; -2147480000 becomes -2147480064 in the same way.
  const Case cases[] = {
      {0.0, true, 0},
      {1.5, true, 1500000},
      {-0.25, true, -250000},
      {25.4f / 600.0f, true, 42333},
      {2147.0, true, 2147000064},  // kept as a float on the way, as the printer was always sent
      {-2147.48, true, -2147480064},
      {2147.483647, false, 0},  // rounds to 2^31 as a float
      {1.0e9, false, 0},
      {-1.0e9, false, 0},
      {std::nan(""), false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t millionths = 0;
    EXPECT_EQ(ToMillionths(c.value, &millionths), c.fits) << c.value;
    EXPECT_EQ(millionths, c.millionths) << c.value;
  }
}

// Every emitter through the same steps: its first value is written, the same value again
// writes nothing, forced it is written again, and another value is written.
TEST_F(VectorWriterTest, EmittersWriteOnlyChangedValuesUnlessForced) {
  const RECTL window{100, 200, 400, 300};
  struct Case {
    const char* name;
    // Transparency is a PCL command, so its row starts outside VQ-GL/2 and expects no switch in
    // its output.
    std::int32_t inVectorMode;  // before every step
    std::function<bool(bool force)> first;
    std::string firstWritten;
    std::function<bool(bool force)> other;
    std::string otherWritten;
  };
  PDEVOBJ d = devobj();
  // Lengths are converted from dots to millimetres: at 600 dpi one dot is 25.4 / 600 = 0.042333,
  // 12 dots are 0.508 and 24 are 1.016. The shading level 0x10020 is sent as 32, its low 16 bits.
  // For transparency the last argument is a mask, and 3 forces both commands.
  const Case cases[] = {
      {"pixel placement", 1, [=](bool f) { return SetPixelPlacement(d, 1, f); }, "PP1;",
       [=](bool f) { return SetPixelPlacement(d, 0, f); }, "PP0;"},
      {"input window", 1, [=](bool f) { return SetInputWindow(d, &window, f); },
       "IW99,301,401,199;", [=](bool f) { return ResetInputWindow(d, f); }, "IW;"},
      {"pen width", 1, [=](bool f) { return SetPenWidth(d, 1, f); }, "WU0;PW0.042333;",
       [=](bool f) { return SetPenWidth(d, 0, f); }, "WU0;PW0;"},
      {"user line type", 1, [=](bool f) { return SetUserLineType(d, 12, f); }, "LT8,0.508,1;",
       [=](bool f) { return SetSolidLineType(d, f); }, "LT;"},
      {"user line type length", 1, [=](bool f) { return SetUserLineType(d, 24, f); },
       "LT8,1.016,1;", [=](bool f) { return SetUserLineType(d, 12, f); }, "LT8,0.508,1;"},
      {"line join", 1, [=](bool f) { return SetLineJoin(d, 1, f); }, "LA2,1;",
       [=](bool f) { return SetLineJoin(d, 2, f); }, "LA2,2;"},
      {"line cap", 1, [=](bool f) { return SetLineCap(d, 1, f); }, "LA1,1;",
       [=](bool f) { return SetLineCap(d, 4, f); }, "LA1,4;"},
      {"miter limit", 1, [=](bool f) { return SetMiterLimit(d, 10.0f, f); }, "LA3,10;",
       [=](bool f) { return SetMiterLimit(d, 1.5f, f); }, "LA3,1.5;"},
      {"pen count", 1, [=](bool f) { return SetPenCount(d, 12, f); }, "NP12;",
       [=](bool f) { return SetPenCount(d, 16, f); }, "NP16;"},
      {"shading level", 1, [=](bool f) { return SetFillType(d, 10, 0x10020, f); }, "FT10,32;",
       [=](bool f) { return SetSolidFill(d, f); }, "FT1;"},
      {"fill type", 1, [=](bool f) { return SetFillType(d, 11, 4, f); }, "FT11,4;",
       [=](bool f) { return SetFillType(d, 11, 5, f); }, "FT11,5;"},
      {"transparency", 0, [=](bool f) { return SetTransparency(d, 0, 0, f ? 3u : 0u); },
       "\x1b*v0N\x1b*v0O", [=](bool f) { return SetTransparency(d, 0, 1, f ? 3u : 0u); },
       "\x1b*v1O"},
  };
  // The rows share one pdev, so what a row leaves behind is remembered in the next. A new row must
  // begin with a value its predecessors did not leave, or its first step would write nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto step = [&](const std::function<bool(bool)>& call, bool force) {
      // Resets the mode before each step, not the remembered values, so the repeat check still
      // sees the preceding step.
      InVectorMode();
      pdev()->inVectorMode = c.inVectorMode;
      return Written([&] { EXPECT_TRUE(call(force)); });
    };
    EXPECT_EQ(step(c.first, false), c.firstWritten);
    EXPECT_EQ(step(c.first, false), "");
    EXPECT_EQ(step(c.first, true), c.firstWritten);
    EXPECT_EQ(step(c.other, false), c.otherWritten);
    EXPECT_EQ(step(c.other, false), "");
  }
}

TEST_F(VectorWriterTest, PensAreDefinedAndSelectedEveryTime) {
  InVectorMode();
  // These two commands have no memory of their own, so repeats are written. Red is the lowest byte
  // of the colour: 0x00FF8040 becomes 64,128,255.
  EXPECT_EQ(Written([&] {
              DefinePen(devobj(), 3, 0x00FF8040);
              DefinePen(devobj(), 3, 0x00FF8040);
              SelectPen(devobj(), 3);
              SelectPen(devobj(), 3);
            }),
            "PC3,64,128,255;PC3,64,128,255;SP3;SP3;");
}

TEST_F(VectorWriterTest, ThePenCountNeverShrinksWithoutForce) {
  InVectorMode();
  // After 12, the unforced 8 is dropped and 16 is written as a larger count; the forced 8 goes out
  // although it is smaller.
  EXPECT_EQ(Written([&] {
              SetPenCount(devobj(), 12, true);
              SetPenCount(devobj(), 8, false);
              SetPenCount(devobj(), 16, false);
              SetPenCount(devobj(), 8, true);
            }),
            "NP12;NP16;NP8;");
}

TEST_F(VectorWriterTest, TheRopGoesWithTheActivePaletteAndIsForgottenAtPageEnd) {
  struct Case {
    std::int32_t context;
    std::int32_t inVectorMode;
    std::string first;
  };
  // The same ROP takes two forms: MC inside VQ-GL/2 while the vector palette is active, and a PCL
  // escape for the bitmap palette.
  const Case cases[] = {{kColourContextVector, 1, "MC1,252;"},
                        {kColourContextBitmap, 0, "\x1b*l252O"}};
  for (const Case& c : cases) {
    InVectorMode();
    pdev()->currentColourContext = c.context;
    pdev()->inVectorMode = c.inVectorMode;
    // -1 means that no ROP is remembered, so the next one is written whatever its value.
    pdev()->currentRop = -1;
    EXPECT_EQ(Written([&] { EXPECT_TRUE(SetRop(devobj(), 252)); }), c.first);
    EXPECT_EQ(Written([&] { EXPECT_TRUE(SetRop(devobj(), 252)); }), "");
    pdev()->currentRop = -1;  // what SendPage does
    EXPECT_EQ(Written([&] { EXPECT_TRUE(SetRop(devobj(), 252)); }), c.first);
  }
  InVectorMode();
  // Only the low byte counts in these calls: 0x0D0D is mix 13, which gives 240, and 0xAACC gives
  // 0xCC, which is 204.
  EXPECT_EQ(Written([&] {
              SetRopFromMix(devobj(), 0x0D0D);   // R2_COPYPEN
              SetRopFromMix(devobj(), 16);       // R2_WHITE
              SetRopFromRop4(devobj(), 0xAACC);  // SRCCOPY as foreground
            }),
            "MC1,240;MC1,255;MC1,204;");
}

// A GDI mix is a truth table of pen P and destination D (bit P * 2 + D of code - 1); the ROP3
// applies it with the brush as pattern (P is 0xF0, D is 0xAA).
TEST(MixTable, EachEntryAppliesItsMixWithTheBrushAsPattern) {
  for (int code = 1; code <= 16; ++code) {
    const int truth = code - 1;
    int rop = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const int p = (0xF0 >> bit) & 1;
      const int d = (0xAA >> bit) & 1;
      // Code 13 has the truth table 1100, set where p is 1 whatever d is. That holds for bits 4 to
      // 7, so the result is 0xF0.
      rop |= ((truth >> (p * 2 + d)) & 1) << bit;
    }
    EXPECT_EQ(RopFromMix(static_cast<MIX>(code)), rop) << "R2 code " << code;
  }
}

// Under ROP 0 an edge close to the opposite edge of the remembered window is moved onto it, so
// that neighbouring bands meet without a gap. Under the other ROP tried here the window grows by
// one on each side instead.
TEST_F(VectorWriterTest, InputWindowsGrowOrSnapToTheRememberedOne) {
  constexpr LONG kMin = std::numeric_limits<LONG>::min();
  constexpr LONG kMax = std::numeric_limits<LONG>::max();
  struct Case {
    const char* name;
    std::int32_t rop;
    short resolution;
    RECTL remembered;
    RECTL rect;
    std::string written;
  };
  // At 600 dpi distances of 3 and 4 still snap: top 303 goes to the remembered bottom 300, and
  // left 404 to the remembered right 400. At 300 dpi a distance of 3 is already too far. The thin
  // band is only 4 high, so its top is within reach of its own bottom; it must be recognised as
  // unchanged and not snapped.
  const Case cases[] = {
      {"band below snaps its top",
       0,
       600,
       {100, 200, 400, 300},
       {100, 303, 400, 500},
       "IW100,500,400,300;"},
      {"band above snaps its bottom",
       0,
       600,
       {100, 200, 400, 300},
       {100, 50, 400, 197},
       "IW100,200,400,50;"},
      {"band beside snaps its left",
       0,
       600,
       {100, 200, 400, 300},
       {404, 200, 600, 300},
       "IW400,300,600,200;"},
      {"beyond the tolerance at 300 dpi",
       0,
       300,
       {100, 200, 400, 300},
       {100, 303, 400, 500},
       "IW100,500,400,303;"},
      {"no window remembered", 0, 600, kNoInputWindow, {100, 303, 400, 500}, "IW100,500,400,303;"},
      {"other ROPs grow instead",
       252,
       600,
       {100, 200, 400, 300},
       {100, 303, 400, 500},
       "IW99,501,401,302;"},
      {"the same window", 0, 600, {100, 200, 400, 300}, {100, 200, 400, 300}, ""},
      {"a thin band is no neighbour of itself", 0, 600, {0, 0, 8, 4}, {0, 0, 8, 4}, ""},
      {"growing stops at the range's ends",
       252,
       600,
       kNoInputWindow,
       {kMin, kMin, kMax, kMax},
       "IW-2147483648,2147483647,2147483647,-2147483648;"},
      {"snapping measures without overflow",
       0,
       600,
       {kMin, kMin, kMax, kMax},
       {kMin, kMax, kMax, kMax},
       "IW-2147483648,2147483647,2147483647,2147483647;"},
  };
  for (const Case& c : cases) {
    InVectorMode();
    pdev()->currentRop = c.rop;
    device_->publicDevmode().dmYResolution = c.resolution;
    // Planted directly, so each row starts from its own window and not from the one the preceding
    // row sent.
    pdev()->vectorStateCaches.currentInputWindow = c.remembered;
    EXPECT_EQ(Written([&] { EXPECT_TRUE(SetInputWindow(devobj(), &c.rect, false)); }), c.written)
        << c.name;
  }
  // Force does not help a missing rectangle; the call reports failure.
  EXPECT_FALSE(SetInputWindow(devobj(), nullptr, true));
}

TEST(VectorRect, SizesAndAreaHoldForAnyRectangle) {
  constexpr LONG kMin = std::numeric_limits<LONG>::min();
  constexpr LONG kMax = std::numeric_limits<LONG>::max();
  // Its width needs more than 32 bits, and width times height exceeds even a signed 64-bit number,
  // so the test for zero area cannot rest on such a product.
  const RECTL huge{kMin, kMin, kMax, kMax};
  const RECTL square{0, 0, 65536, 65536};  // its area wraps to 0 in 32 bits
  // A height of 83 does not matter: one side of zero makes the area zero.
  const RECTL line{5, 7, 5, 90};
  EXPECT_EQ(RectWidth(&huge), 4294967295LL);
  EXPECT_EQ(RectHeight(&square), 65536);
  EXPECT_EQ(RectWidth(nullptr), 0);
  EXPECT_FALSE(HasZeroArea(&huge));
  EXPECT_FALSE(HasZeroArea(&square));
  EXPECT_TRUE(HasZeroArea(&line));
  EXPECT_TRUE(HasZeroArea(&kNoInputWindow));
}

// Without a resolution there is nothing to scale or convert lengths with: the operations that
// need one fail and write nothing, and the pending setup waits for a later write.
TEST_F(VectorWriterTest, WithoutAResolutionNothingIsDividedByIt) {
  struct Case {
    const char* name;
    bool publicDevmode;
    short resolution;
  };
  const Case cases[] = {
      {"no public devmode", false, 600}, {"resolution 0", true, 0}, {"negative", true, -4}};
  // Held apart from the device object, because one case sets the object's pointer to null. The
  // pointer is put back at the end of each pass, before the next case and the teardown.
  DEVMODEW* devmode = devobj()->pPublicDM;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    devmode->dmYResolution = c.resolution;
    devobj()->pPublicDM = c.publicDevmode ? devmode : nullptr;

    RequestDocumentVectorSetup(devobj());
    // Clears the output and the last error first, so each call must itself report the invalid data
    // and write nothing.
    const auto refused = [&](const std::function<bool()>& call) {
      device_->spool().Clear();
      SetLastError(0);
      EXPECT_FALSE(call());
      EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
      EXPECT_EQ(Spool(), "");
    };
    // This text needs no resolution, but the pending setup must go out before it, and the setup
    // cannot be scaled.
    refused([&] { return WriteVector(devobj(), "PA;", 3); });
    refused([&] { return RunPendingVectorSetup(devobj()); });
    // The request stays pending after both failures, so it is not lost.
    EXPECT_EQ(pdev()->vectorSetupFlags, 3);

    // Takes the pending setup away, so the failures below come from converting the lengths and not
    // from the setup.
    InVectorMode();
    // Recognisable values that must survive the refusal: if a length that was never sent were
    // remembered, a later call with it would be suppressed.
    pdev()->vectorStateCaches.currentPenWidth = 0.5f;
    pdev()->vectorStateCaches.currentPatternLength = 0.5f;
    refused([&] { return SetPenWidth(devobj(), 1, true); });
    refused([&] { return SetUserLineType(devobj(), 12, true); });
    EXPECT_EQ(pdev()->vectorStateCaches.currentPenWidth, 0.5f);
    EXPECT_EQ(pdev()->vectorStateCaches.currentPatternLength, 0.5f);
    devobj()->pPublicDM = devmode;
  }
}

TEST_F(VectorWriterTest, LengthsBeyondTheMillionthsRangeAreRefused) {
  InVectorMode();
  const auto refused = [&](const std::function<bool()>& call) {
    device_->spool().Clear();
    EXPECT_FALSE(call());
    EXPECT_EQ(Spool(), "");
  };
  // 1.0e6 dots are about 42333 millimetres, while a signed 32-bit count of millionths ends at
  // 2147.483647. The negative length passes the other end, and the miter limit of 3000 is too
  // large without any conversion.
  refused([&] { return SetPenWidth(devobj(), 1.0e6f, false); });  // 42 metres
  refused([&] { return SetUserLineType(devobj(), -1.0e6f, false); });
  refused([&] { return SetMiterLimit(devobj(), 3000.0f, false); });
  refused([&] { return SetMiterLimit(devobj(), std::nanf(""), false); });
  // Both are still at their starting zero, so a refused value is not remembered as sent.
  EXPECT_EQ(pdev()->vectorStateCaches.currentPenWidth, 0.0f);
  EXPECT_EQ(pdev()->vectorStateCaches.currentMiterLimit, 0.0f);
}

TEST_F(VectorWriterTest, WithoutAPdevNothingIsWritten) {
  // A copy, so that the fixture's own device object keeps its pdev for the teardown.
  DEVOBJ bare = *devobj();
  bare.pdevOEM = nullptr;
  SetLastError(0);
  // Each entry point has to check for the pdev itself, since its flags and remembered values are
  // stored there.
  EXPECT_FALSE(WriteVector(&bare, "PA;", 3));
  EXPECT_FALSE(SetPenWidth(&bare, 1, true));
  EXPECT_FALSE(SetTransparency(&bare, 0, 0, 3));
  EXPECT_FALSE(RunPendingVectorSetup(&bare));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(Spool(), "");
}

}  // namespace
}  // namespace vq::test
