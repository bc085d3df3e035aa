/*
 * Calls the vector drawing hooks, and the rectangle and clip helpers beneath them, and compares
 * the VQ-GL/2 text they write. Written runs a call and returns the text it produced, while the
 * trace tells whether the call was handed on to the host or to the engine. The device remembers
 * what it last sent, such as the operation and the complex clip, so the text of a call depends on
 * the calls before it; the tables of drawing cases therefore start a page for each case. Every
 * test must have given back its engine objects by tear-down.
 */
#include "vector/DrawingHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/vector/VectorDrawingFixture.h"
#include "vector/Clipping.h"
#include "vector/PatternRect.h"
#include "vector/VectorState.h"

namespace vq::test {
namespace {

// The value of R2_COPYPEN: the brush replaces what is on the page. Drawings made with it are
// expected to send MC1,240.
constexpr MIX kCopyPen = 13;

class DrawingHooksTest : public VectorDrawingTest {
 protected:
  // Passes no brush origin. The default alternate rule shows in the expected texts as FP0,
  // FP_WINDINGMODE as FP1.
  BOOL Fill(PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, FLONG options = FP_ALTERNATEMODE) {
    return FillPath(surface(), path, clip, brush, nullptr, kCopyPen, options);
  }
  // The observer captures this, so it must not outlive the fixture; TearDown puts an empty one in
  // its place.
  void ObserveEngine() {
    SetEngineObserver([this](const std::string& line) { trace_.Add(line); });
  }
  // Runs after the test body has returned, when its Brush, Clip and Path locals are already
  // destroyed, so the count must be back where it began.
  void TearDown() override {
    SetEngineObserver({});
    EXPECT_EQ(LiveEngineObjectCount(), objectsAtStart_) << "engine objects left behind";
    VectorDrawingTest::TearDown();
  }
  // 8 by 11 inches at 600 dpi. The trivial clips span it, and fills under them send no IW.
  const RECTL page_{0, 0, 4800, 6600};
};

TEST_F(DrawingHooksTest, ARedTriangleAtAPageStart) {
  // Colours hold red in the low byte: 0x0000FF is sent as PC7,255,0,0.
  Brush red = MakeSolidBrush(0x0000FF);
  Clip trivial = MakeTrivialClip(page_);
  Path triangle = Figure({{10, 10}, {100, 10}, {100, 100}}, true);
  // Makes the first drawing of the page send the setup ahead of itself. Only the two ends of the
  // text are compared, the first seven characters and the drawing.
  RequestPageVectorSetup(devobj());
  const std::string text = Written([&] { EXPECT_TRUE(Fill(triangle, trivial, red)); });
  EXPECT_EQ(text.substr(0, 7), "\x1b&p1i6C");
  const std::string drawing = "MC1,240;PC7,255,0,0;PA;PU10,10;PM0;PD100,10,100,100;PM2;SP7;FP0;";
  // Stops the test on a short text: the unsigned subtraction below would wrap round and substr
  // would throw.
  ASSERT_GE(text.size(), drawing.size());
  EXPECT_EQ(text.substr(text.size() - drawing.size()), drawing);
}

TEST_F(DrawingHooksTest, FillRulesAndRectangularClips) {
  Brush black = MakeSolidBrush(0);
  // The window is one unit larger on each side and is sent as left, bottom, right, top, so this
  // clip gives IW9,41,31,19. The closing IW; lifts it again, or it would clip later drawing too.
  Clip rect = MakeRectClip({10, 20, 30, 40});
  Clip trivial = MakeTrivialClip(page_);
  Path square = Figure({{10, 20}, {30, 20}, {30, 40}, {10, 40}}, true);
  LineAttributes line = MakeCosmeticLine(0);
  struct Case {
    const char* name;
    std::function<BOOL()> call;
    std::string expected;
  };
  const Case cases[] = {
      {"fill honours the winding rule",
       [&] { return Fill(square, trivial, black, FP_WINDINGMODE); },
       "MC1,240;PC7,0,0,0;PA;PU10,20;PM0;PD30,20,30,40,10,40;PM2;SP7;FP1;"},
      {"stroke and fill with the winding rule",
       [&] {
         // Both colours are black yet keep pens of their own, 2 for the stroke and 7 for the fill.
         // The outline is sent once, then filled (SP7;FP1) and edged (SP2;EP), so the stroke lies
         // over the fill.
         return StrokeAndFillPath(surface(), square, trivial, nullptr, black, line.get(), black,
                                  nullptr, kCopyPen, FP_WINDINGMODE);
       },
       "MC1,240;PC2,0,0,0;PC7,0,0,0;PA;PU10,20;PM0;PD30,20,30,40,10,40;PM2;SP7;FP1;SP2;EP;"},
      {"a rectangular clip is a window for the call", [&] { return Fill(square, rect, black); },
       "MC1,240;IW9,41,31,19;PC7,0,0,0;PA;PU10,20;PM0;PD30,20,30,40,10,40;PM2;SP7;FP0;IW;"},
  };
  for (const Case& c : cases) {
    StartPage();
    // No operation matches -1, so each case has to send MC1,240 itself, whatever the case before
    // it left behind.
    pdev()->currentRop = -1;
    EXPECT_EQ(Written([&] { EXPECT_TRUE(c.call()); }), c.expected) << c.name;
  }
}

// A rectangle under a complex clip is the clip region filled inside the rectangle's window;
// the outline and the window's clip object go back to the engine.
TEST_F(DrawingHooksTest, RectangleFillsUnderAComplexClipFillTheRegion) {
  Brush black = MakeSolidBrush(0);
  Clip region = MakeRegionClip({{0, 0, 20, 10}, {40, 0, 60, 10}});
  // Both rectangles span 5 to 50 and 2 to 8, so they share the window IW4,9,51,1, whichever corner
  // they start from and whether or not the first point is repeated.
  Path fivePoints = Figure({{5, 2}, {50, 2}, {50, 8}, {5, 8}, {5, 2}}, true);
  Path fromBottomRight = Figure({{50, 8}, {5, 8}, {5, 2}, {50, 2}}, true);
  Path triangle = Figure({{5, 2}, {50, 2}, {50, 8}}, true);
  // The region's two rectangles form one polygon: PM1 ends the first outline, PM2 the whole, and
  // FP0 fills them together. The path itself appears only in the window.
  const std::string outlineFill =
      "PC7,0,0,0;PA;PU0,0;PM0;PD20,1,20,10,1,10;PM1;PU40,0;PD60,1,60,10,40,10;PM2;SP7;FP0;IW;";
  struct Case {
    const char* name;
    PATHOBJ* path;
    // FALSE for the triangle, whose refusal must come before any output: not even the operation
    // may be sent.
    BOOL result;
    std::string expected;
  };
  const Case cases[] = {
      {"closed five-point rectangle", fivePoints, TRUE, "MC1,240;IW4,9,51,1;" + outlineFill},
      {"traced from the bottom right", fromBottomRight, TRUE, "MC1,240;IW4,9,51,1;" + outlineFill},
      {"triangle refused", triangle, FALSE, ""},
  };
  for (const Case& c : cases) {
    StartPage();
    pdev()->currentRop = -1;
    EXPECT_EQ(Written([&] { EXPECT_EQ(Fill(c.path, region, black), c.result); }), c.expected)
        << c.name;
    // The five are the test's own brush, region and three paths; a sixth would be something the
    // hook made and did not release.
    EXPECT_EQ(LiveEngineObjectCount(), objectsAtStart_ + 5) << c.name;
  }
}

TEST_F(DrawingHooksTest, MonochromeAndNonVectorJobsGoToTheHost) {
  Brush black = MakeSolidBrush(0);
  Clip trivial = MakeTrivialClip(page_);
  Path square = Figure({{1, 1}, {5, 1}, {5, 5}}, true);
  LineAttributes line = MakeCosmeticLine(0);
  RECTL bounds{0, 0, 9, 9};
  // Each hook is paired with the line the host leaves in the trace on receiving the call. The loop
  // below also uses that line to pick out the three path hooks.
  const auto hooks = std::vector<std::pair<std::string, std::function<BOOL()>>>{
      {"host DrvStrokePath",
       [&] {
         return StrokePath(surface(), square, trivial, nullptr, black, nullptr, line.get(),
                           kCopyPen);
       }},
      {"host DrvFillPath", [&] { return Fill(square, trivial, black); }},
      {"host DrvStrokeAndFillPath",
       [&] {
         return StrokeAndFillPath(surface(), square, trivial, nullptr, black, line.get(), black,
                                  nullptr, kCopyPen, 0);
       }},
      {"host DrvPaint", [&] { return Paint(surface(), trivial, black, nullptr, kCopyPen); }},
      {"host DrvLineTo",
       [&] { return LineTo(surface(), trivial, black, 0, 0, 9, 9, &bounds, kCopyPen); }},
      {"host DrvGradientFill",
       [&] {
         return GradientFill(surface(), trivial, nullptr, nullptr, 0, nullptr, 0, &bounds, nullptr,
                             0);
       }},
  };
  // The path hooks draw in VQ-GL/2 only where the setups are armed, a vector page: colour mode
  // 2 with vectors. A colour job without vectors, and a colour mode not filled in (0) or stored
  // out of range (3) even with vectors chosen, still hand paths to the host.
  struct Mode {
    std::int32_t colorMode;
    std::int32_t vectorEnabled;
    bool pathsOnly;  // the other calls are the plug-in's own off monochrome pages
  };
  for (const Mode& mode : {Mode{kColorModeMonochrome, 1, false}, Mode{kColorModeColour, 0, true},
                           Mode{0, 1, true}, Mode{3, 1, true}}) {
    SetDevmodeInt32<devmode::kColorMode>(device_->privateDevmode().data(), mode.colorMode);
    pdev()->vectorEnabled = mode.vectorEnabled;
    for (const auto& [line, call] : hooks) {
      // Without this, a line left by an earlier mode would satisfy the Traced check even if this
      // call never reached the host.
      trace_.Clear();
      if (mode.pathsOnly && line != "host DrvStrokePath" && line != "host DrvFillPath" &&
          line != "host DrvStrokeAndFillPath") {
        continue;
      }
      EXPECT_EQ(Written([&] { EXPECT_TRUE(call()); }), "") << line << " mode " << mode.colorMode;
      EXPECT_TRUE(Traced(line)) << line << " colour mode " << mode.colorMode << ", vectors "
                                << mode.vectorEnabled;
    }
  }
}

TEST_F(DrawingHooksTest, PaintAndLineToLeaveVectorMode) {
  Brush black = MakeSolidBrush(0);
  Clip trivial = MakeTrivialClip(page_);
  RECTL bounds{0, 0, 9, 9};
  pdev()->inVectorMode = 1;
  EXPECT_EQ(Written([&] { Paint(surface(), trivial, black, nullptr, kCopyPen); }), "\x1b%0A");
  EXPECT_TRUE(Traced("host DrvPaint"));
  // Set again because the Paint call has left vector mode; the second escape shows that LineTo
  // makes the switch by itself.
  pdev()->inVectorMode = 1;
  EXPECT_EQ(Written([&] { LineTo(surface(), trivial, black, 0, 0, 9, 9, &bounds, kCopyPen); }),
            "\x1b%0A");
  EXPECT_TRUE(Traced("host DrvLineTo"));
}

TEST_F(DrawingHooksTest, GradientsAndBlendsGoToTheEngine) {
  // Puts engine calls in the same trace as host calls, so the checks below can tell which of the
  // two got the gradient.
  ObserveEngine();
  job_.description.features["GraphicsMode"] = "vqgl2mode";
  Clip trivial = MakeTrivialClip(page_);
  RECTL bounds{0, 0, 9, 9};
  pdev()->inVectorMode = 1;
  // The hook answers what the engine answered: with no vertices it cannot shade anything.
  EXPECT_EQ(Written([&] {
              EXPECT_FALSE(GradientFill(surface(), trivial, nullptr, nullptr, 0, nullptr, 0,
                                        &bounds, nullptr, 0));
            }),
            "\x1b%0A");
  EXPECT_TRUE(Traced("engine EngGradientFill"));
  EXPECT_FALSE(Traced("host DrvGradientFill"));
  // Blending goes to the engine on a colour job even without vectors; without a blend it fails.
  pdev()->vectorEnabled = 0;
  EXPECT_FALSE(AlphaBlend(surface(), surface(), trivial, nullptr, &bounds, &bounds, nullptr));
  EXPECT_TRUE(Traced("engine EngAlphaBlend"));
}

TEST_F(DrawingHooksTest, HooksWithoutASurfaceRefuse) {
  // Cleared before each call, so that the error read afterwards can only come from that call.
  SetLastError(0);
  EXPECT_FALSE(FillPath(nullptr, nullptr, nullptr, nullptr, nullptr, kCopyPen, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  // All zero, so it names no device; the hook must refuse it just as it refuses a null surface.
  SURFOBJ bare{};
  SetLastError(0);
  EXPECT_FALSE(StrokePath(&bare, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kCopyPen));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(DrawingHooksTest, APatternBrushFillDownloadsItsPattern) {
  Brush hatch = MakeHatchBrush(HS_HORIZONTAL, 0x0000FF, 0xFFFFFF);
  Clip trivial = MakeTrivialClip(page_);
  Path square = Figure({{10, 20}, {30, 20}, {30, 40}}, true);
  // Anchors the pattern on the page: it comes out as AC5,6, ahead of the FT11,4 that selects the
  // pattern downloaded as number 4.
  POINTL origin{5, 6};
  const std::string text = Written(
      [&] { EXPECT_TRUE(FillPath(surface(), square, trivial, hatch, &origin, kCopyPen, 0)); });
  // At 600 dpi the 8 x 8 hatch is 16 x 16: white but for rows 8 and 9, the doubled line.
  std::string pattern = "RF4,16,16";
  // One entry per pixel, row by row: 0 is the pen of the hatch colour (PC0), 1 that of the
  // background (PC1).
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) pattern += y / 2 == 4 ? ",0" : ",1";
  }
  EXPECT_EQ(text, "MC1,240;PC0,255,0,0;PC1,255,255,255;" + pattern +
                      ";PA;PU10,20;PM0;PD30,20,30,40;PM2;AC5,6;FT11,4;FP0;");
}

TEST_F(DrawingHooksTest, ClippedRectanglesAndIntersections) {
  Clip region = MakeRegionClip({{0, 0, 20, 10}, {40, 0, 60, 10}, {100, 0, 120, 10}});
  // Cut against the region, this leaves 10 to 20 and 40 to 50, two pieces 10 wide and 6 high; the
  // third region rectangle begins at 100 and adds nothing.
  const RECTL r{10, 2, 50, 8};
  EXPECT_EQ(Written([&] { EXPECT_TRUE(DrawRectangleClipped(devobj(), region, r)); }),
            "PU10,2;RR10,6ERPU40,2;RR10,6ER");
  // With a vertical resolution of 300 the rectangle is no longer cut up: it is sent whole, 40 by
  // 6, once under the window of each region rectangle, even the one it does not touch.
  device_->publicDevmode().dmYResolution = 300;
  EXPECT_EQ(Written([&] { DrawRectangleClipped(devobj(), region, r); }),
            "IW-1,11,21,-1;PU10,2;RR40,6ERIW39,11,61,-1;PU10,2;RR40,6ERIW99,11,121,-1;PU10,2;"
            "RR40,6ER");
  RECTL out{};
  // Rectangles that only share an edge still intersect, in a result of no width; a gap of one unit
  // is needed for FALSE.
  EXPECT_TRUE(IntersectRectangles({0, 0, 10, 10}, {10, 0, 20, 10}, &out));
  EXPECT_TRUE(out.left == 10 && out.top == 0 && out.right == 10 && out.bottom == 10);
  EXPECT_FALSE(IntersectRectangles({0, 0, 10, 10}, {11, 0, 20, 10}, &out));
}

TEST_F(DrawingHooksTest, TheMaskFillOfAClipRegion) {
  Clip region = MakeRegionClip({{0, 0, 20, 10}, {40, 0, 60, 10}});
  // Marks the region as the clip already in force. The fill replaces the window, so it must also
  // forget this entry, as the last check confirms.
  pdev()->vectorStateCaches.complexClip = region;
  EXPECT_EQ(Written([&] {
              EXPECT_TRUE(FillClipRegion(devobj(), region, {0, 0, 60, 10}));
            }),
            "MC1,0;PC7,0,0,0;IW0,10,60,0;PA;PU0,0;PM0;PD20,1,20,10,1,10;PM1;PU40,0;"
            "PD60,1,60,10,40,10;PM2;SP7;FP0;");
  EXPECT_EQ(pdev()->vectorStateCaches.complexClip, nullptr);
}

TEST_F(DrawingHooksTest, PatternRectangles) {
  Transform doubled = MakeTransform({2, 0, 0, 2, 0, 0});
  const ULONG reference = TransformReference(doubled);
  // A reference that no transform answers to; the rectangle is then drawn untransformed, as with a
  // null reference.
  const ULONG unknown = reference + 1000;
  struct Case {
    const char* name;
    DRAWPATRECT rect;
    const ULONG* reference;
    std::string expected;
  };
  // Through the transform, corner (10, 20) and size (-5, 50) double to (20, 40) and (-10, 100).
  // The negative width is then turned round: the left edge moves to 10 and the width becomes 10,
  // giving PU10,40;RR10,100.
  const Case cases[] = {
      {"black", {{10, 20}, {100, 50}, 0, 0}, nullptr, "PC7,0,0,0;SP7;PU10,20;RR100,50ER"},
      {"a shading of 50",
       {{10, 20}, {100, 50}, 2, 50},
       nullptr,
       "PC7,0,0,0;FT10,50;SP7;PU10,20;RR100,50ER"},
      // Without a transform the record's corner and size go out as given.
      {"a negative size as given",
       {{110, 70}, {-100, -50}, 0, 0},
       nullptr,
       "PC7,0,0,0;SP7;PU110,70;RR-100,-50ER"},
      {"through the transform",
       {{10, 20}, {-5, 50}, 1, 0},
       &reference,
       "PC7,255,255,255;SP7;PU10,40;RR10,100ER"},
      {"an unknown transform",
       {{10, 20}, {100, 50}, 0, 0},
       &unknown,
       "PC7,0,0,0;SP7;PU10,20;RR100,50ER"},
      {"another style", {{10, 20}, {100, 50}, 3, 0}, nullptr, ""},
  };
  for (const Case& c : cases) {
    StartPage();
    // The result is 1 in every case, even for the style that draws nothing.
    EXPECT_EQ(Written([&] { EXPECT_EQ(DrawPatternRect(devobj(), c.rect, c.reference), 1u); }),
              c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace vq::test
