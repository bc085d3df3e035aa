// Drawing calls reach their hooks clipped to the surface, and on a banded page to the band, as
// the graphics engine hands them over: the clip object cut to the area, a transfer's target cut
// with its source moved to match, and nothing at all for a call that lies outside.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ddi/builders.h"
#include "drawplayer.h"
#include "hostfunctions.h"
#include "jobfile.h"

namespace vq::host {
namespace {

// What the last hook saw.
struct Seen {
  // PlayOn resets this with the rest of the record before each play, so the tests can expect
  // exactly 1 for a call that got through and 0 for one that was dropped.
  int calls = 0;
  bool hasClip = false;
  BYTE complexity = 0;
  RECTL clipBounds{};
  std::vector<RECTL> rects;
  RECTL target{};
  // Set by StretchBltHook alone. CopyBits and BitBlt have no source rectangle and fill sourcePoint
  // instead, so a test must know which of the two to read.
  RECTL sourceRect{};
  POINTL sourcePoint{};
  POINTL maskPoint{};
};
// Global because the hooks are plain functions with the signatures the driver interface fixes,
// which leaves no parameter to pass a recorder through. It keeps the result of the latest PlayOn
// until the next one clears it.
Seen seen;

// Counts before looking at the clip, so a hook handed a null clip object still registers as
// called. The clip's values are copied while the hook runs, which lets the tests compare them
// after Play has returned.
void NoteClip(CLIPOBJ* clip) {
  ++seen.calls;
  seen.hasClip = clip != nullptr;
  if (clip == nullptr) return;
  seen.complexity = clip->iDComplexity;
  seen.clipBounds = clip->rclBounds;
  seen.rects = RegionRectangles(clip);
}

// Only the clip is recorded, because a path is limited by its clip and not by a changed rectangle.
// Cases for this hook therefore leave the expected target, source and mask empty.
BOOL FillPathHook(SURFOBJ*, PATHOBJ*, CLIPOBJ* clip, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  NoteClip(clip);
  return TRUE;
}
BOOL PaintHook(SURFOBJ*, CLIPOBJ* clip, BRUSHOBJ*, POINTL*, MIX) {
  NoteClip(clip);
  return TRUE;
}
// Both pointers are read without a null check, so this hook needs a CopyBits call that hands over
// a target and a source point. BitBltHook, in contrast, accepts null points.
BOOL CopyBitsHook(SURFOBJ*, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ*, RECTL* target, POINTL* from) {
  NoteClip(clip);
  seen.target = *target;
  seen.sourcePoint = *from;
  return TRUE;
}
// The source and mask points may be null when the blit has no such surface. They then keep the
// (0,0) from PlayOn's reset, so that value alone does not prove a point was passed.
BOOL BitBltHook(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ*, RECTL* target, POINTL* from,
                POINTL* mask, BRUSHOBJ*, POINTL*, ROP4) {
  NoteClip(clip);
  seen.target = *target;
  if (from != nullptr) seen.sourcePoint = *from;
  if (mask != nullptr) seen.maskPoint = *mask;
  return TRUE;
}
// The target is stored as it arrives, without ordering its edges, because a mirrored stretch is
// expected to keep left greater than right, as in [100,0,0,80).
BOOL StretchBltHook(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ*, COLORADJUST*, POINTL*,
                    RECTL* target, RECTL* source, POINTL* mask, ULONG) {
  NoteClip(clip);
  seen.target = *target;
  seen.sourceRect = *source;
  if (mask != nullptr) seen.maskPoint = *mask;
  return TRUE;
}

// Replaces five drawing hooks and passes every other index on to HostFunction, so the player still
// finds the real functions for the rest. The casts hide signature mismatches from the compiler: a
// hook whose parameters differ from its Drv prototype would still build and then read the wrong
// arguments.
PFN FakeHook(ULONG index) {
  switch (index) {
    case INDEX_DrvFillPath:
      return reinterpret_cast<PFN>(FillPathHook);
    case INDEX_DrvPaint:
      return reinterpret_cast<PFN>(PaintHook);
    case INDEX_DrvCopyBits:
      return reinterpret_cast<PFN>(CopyBitsHook);
    case INDEX_DrvBitBlt:
      return reinterpret_cast<PFN>(BitBltHook);
    case INDEX_DrvStretchBlt:
      return reinterpret_cast<PFN>(StretchBltHook);
    default:
      return HostFunction(index);
  }
}

// The one drawing call of a job whose only call is `call`.
DrawCall Draw(const std::string& call) {
  // Going through the job parser means keys left out of a call take the parser's defaults. A call
  // without a "clip" key, for example, arrives with a trivial clip, which the expected strings
  // below rely on.
  const JobSpec job = ParseJobText(R"({"pages": [{"calls": [)" + call + "]}]}", "job.json", ".");
  return job.pages[0].calls[0].draw;
}

// An inline 1bpp image of the size, all white.
std::string Image(int width, int height) {
  // A row takes (width + 7) / 8 bytes at two hex digits each: width 60 gives 8 bytes, so 16
  // digits. The unused bits at the end of the last byte are set too.
  std::string rows;
  const std::string row(static_cast<size_t>((width + 7) / 8) * 2, 'f');
  for (int y = 0; y < height; ++y) rows += std::string(y == 0 ? "" : ", ") + "\"" + row + "\"";
  return R"({"width": )" + std::to_string(width) + R"(, "height": )" + std::to_string(height) +
         R"(, "format": "1bpp", "rows": [)" + rows + "]}";
}

// Right and bottom are exclusive, so the last pixel is (99,79). PlayOn takes the bitmap's size
// straight from right and bottom, which is correct only while the origin stays at 0,0.
constexpr RECTL kSurface{0, 0, 100, 80};
// The lower half of the surface, still in surface coordinates: row 40 is its first row and is not
// renumbered to 0.
constexpr RECTL kLowerBand{0, 40, 100, 80};

// Plays the call on the surface, clipped to `area`, through the fake hooks.
void PlayOn(const RECTL& area, const char* areaName, const DrawCall& call, Trace& trace) {
  // Only the size is filled in and there are no bits behind it, which suffices because the fake
  // hooks record their arguments and draw nothing.
  SURFOBJ surface{};
  surface.sizlBitmap = {kSurface.right, kSurface.bottom};
  seen = Seen{};
  DrawPlayer player(&surface, DrawArea{area, areaName}, SIZEL{600, 600}, FakeHook, nullptr, trace);
  // Counted after the player is built, so that only objects made during Play are measured. The
  // count must return to the same number whether the call reached its hook or was dropped.
  const size_t before = LiveEngineObjectCount();
  player.Play(call);
  EXPECT_EQ(LiveEngineObjectCount(), before);
}

// The closing parenthesis marks right and bottom as exclusive. The opening bracket also matters:
// the test below uses it to tell a source rectangle from a source point.
std::string Text(const RECTL& r) {
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}
std::string Text(const POINTL& p) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}
std::string Text(const std::vector<RECTL>& rects) {
  std::string text;
  for (const RECTL& r : rects) text += Text(r);
  return text;
}

// For a copy at [-10,-10,110,90] on the 100x80 surface, 10 columns and 10 rows fall off at the
// left and top, so the source point moves from (0,0) to (10,10). What falls off at the right and
// bottom only shortens the target.
TEST(DrawArea, CallsReachTheirHooksCutToTheArea) {
  struct Case {
    const char* what;
    std::string call;
    RECTL area;
    // Expected; empty strings are not checked. `clip` is "none", "trivial", "rect" or
    // "complex" followed by the clip's rectangles.
    std::string clip;
    std::string target = "";
    std::string source = "";  // StretchBlt's source rectangle, or the source point
    std::string mask = "";
  };
  const std::string image120 = Image(120, 100);
  // In the uneven stretch 7 source pixels cover 20 from x = -5, about 2.86 each. Pixel 0 ends near
  // -2.14 and is dropped; pixel 1 reaches past 0 and stays, so the target starts at -2 and the
  // clip hides the rest. In the far-off copy the source y would move from 0 to 2147483648, one
  // beyond a LONG, and is held at 2147483647.
  const std::vector<Case> cases = {
      {"a full-bleed copy is cut to the surface, its source moved with it",
       R"({"call": "CopyBits", "target": [-10, -10, 110, 90], "source": )" + image120 + "}",
       kSurface, "trivial [0,0,100,80)", "[0,0,100,80)", "(10,10)"},
      {"a copy over the right edge keeps its source point",
       R"({"call": "CopyBits", "target": [60, 10, 180, 110], "source": )" + image120 + "}",
       kSurface, "trivial [0,0,100,80)", "[60,10,100,80)", "(0,0)"},
      {"a masked blit moves its mask with its source",
       R"({"call": "BitBlt", "target": [90, -5, 130, 20], "sourcePoint": [1, 2],
           "maskPoint": [3, 4], "source": )" +
           Image(40, 30) + R"(, "mask": )" + Image(40, 30) + "}",
       kSurface, "trivial [0,0,100,80)", "[90,0,100,20)", "(1,7)", "(3,9)"},
      {"a stretch twice the size is cut on both axes, its source in whole pixels",
       R"({"call": "StretchBlt", "target": [-20, -10, 100, 90], "source": )" + Image(60, 50) + "}",
       kSurface, "trivial [0,0,100,80)", "[0,0,100,80)", "[10,5,60,45)"},
      {"a mirrored stretch loses its source from the other end",
       R"({"call": "StretchBlt", "target": [100, -10, -20, 90], "source": )" + Image(60, 50) + "}",
       kSurface, "trivial [0,0,100,80)", "[100,0,0,80)", "[0,5,50,45)"},
      {"an uneven stretch loses its whole source pixels outside and keeps the cut one for the "
       "clip, each pixel where the whole stretch puts it",
       R"({"call": "StretchBlt", "target": [-5, 0, 15, 10], "sourceRect": [0, 0, 7, 4],
           "source": )" +
           Image(7, 4) + "}",
       kSurface, "rect [0,0,100,80)", "[-2,0,15,10)", "[1,0,7,4)"},
      {"a stretch of which less than a pixel shows keeps the pixel under it, whole",
       R"({"call": "StretchBlt", "target": [-95, 0, 5, 10], "source": )" + Image(2, 2) + "}",
       kSurface, "rect [0,0,100,80)", "[-45,0,5,10)", "[1,0,2,2)"},
      {"a stretch as wide as coordinates go keeps the source pixel under what shows",
       R"({"call": "StretchBlt", "target": [-2147483648, 0, 2147483647, 10], "source": )" +
           Image(2, 2) + "}",
       kSurface, "trivial [0,0,100,80)", "[0,0,100,10)", "[1,0,2,2)"},
      {"a copy from far off the surface",
       R"({"call": "CopyBits", "target": [-2147483648, -2147483648, 10, 10], "sourcePoint":
           [2147483647, 0], "source": )" +
           Image(8, 8) + "}",
       kSurface, "trivial [0,0,100,80)", "[0,0,10,10)", "(2147483647,2147483647)"},
      {"a rectangle clip is cut to the surface",
       R"({"call": "FillPath", "path": "M60 60 H90 V70 H60 Z",
           "clip": {"rect": [50, 50, 150, 150]}})",
       kSurface, "rect [50,50,100,80)"},
      {"a call without a clip object that crosses the edge gets the surface",
       R"({"call": "FillPath", "path": "M60 60 H190 V70 H60 Z", "clip": null})", kSurface,
       "rect [0,0,100,80)"},
      {"a call without a clip object inside the surface keeps none",
       R"({"call": "FillPath", "path": "M60 60 H90 V70 H60 Z", "clip": null})", kSurface, "none"},
      {"a path over the band's edge is clipped to the band",
       R"({"call": "FillPath", "path": "M10 10 H90 V70 H10 Z"})", kLowerBand, "rect [0,40,100,80)"},
      {"a path inside the band keeps its trivial clip, bounded by the band",
       R"({"call": "FillPath", "path": "M10 50 H90 V70 H10 Z"})", kLowerBand,
       "trivial [0,40,100,80)"},
      {"a region is cut to the band",
       R"({"call": "Paint", "brush": "#000000",
           "clip": {"rects": [[0, 0, 50, 50], [50, 50, 100, 60]]}})",
       kLowerBand, "complex [0,40,50,50)[50,50,100,60)"},
      {"a copy over the band's edge is cut to the band",
       R"({"call": "CopyBits", "target": [0, 30, 20, 50], "source": )" + Image(20, 20) + "}",
       kLowerBand, "trivial [0,40,100,80)", "[0,40,20,50)", "(0,10)"},
      {"a stretch over the band's edge keeps its geometry and is clipped to the band",
       R"({"call": "StretchBlt", "target": [0, 30, 40, 50], "source": )" + Image(3, 3) + "}",
       kLowerBand, "rect [0,40,100,80)", "[0,30,40,50)", "[0,0,3,3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trace trace;
    PlayOn(c.area, "band", Draw(c.call), trace);
    // A fatal check, since without a recorded call the comparisons below would only test the reset
    // values. It ends the whole test, so later cases do not run; the trace text shows why the call
    // was lost.
    ASSERT_EQ(seen.calls, 1) << trace.Text();
    // Stays "none" when the hook got a null clip. Otherwise trivial and rectangular clips are
    // described by their bounds, and any other complexity by its full list of rectangles.
    std::string clip = "none";
    if (seen.hasClip) {
      clip = seen.complexity == DC_TRIVIAL ? "trivial " + Text(seen.clipBounds)
             : seen.complexity == DC_RECT  ? "rect " + Text(seen.clipBounds)
                                           : "complex " + Text(seen.rects);
    }
    EXPECT_EQ(clip, c.clip);
    if (!c.target.empty()) {
      EXPECT_EQ(Text(seen.target), c.target);
    }
    if (!c.source.empty()) {
      // The first character of the expected text picks the recorded field: '[' means StretchBlt's
      // rectangle, anything else the point of a copy or blit.
      EXPECT_EQ(c.source[0] == '[' ? Text(seen.sourceRect) : Text(seen.sourcePoint), c.source);
    }
    if (!c.mask.empty()) {
      EXPECT_EQ(Text(seen.maskPoint), c.mask);
    }
  }
}

// A dropped call must leave the hook record untouched and put exactly one line in the trace,
// naming the call and the area it missed.
TEST(DrawArea, ACallOutsideTheAreaIsNotMade) {
  struct Case {
    const char* what;
    std::string call;
    RECTL area;
    const char* areaName;
  };
  // Touching an edge is not overlapping, because edges are exclusive: a copy starting at x = 100
  // and a stretch ending at y = 0 both lie outside. The clip path ending at y = 39 stops short of
  // the band's first row, 40, although the filled path itself reaches row 70.
  const std::vector<Case> cases = {
      {"a copy beyond the right edge",
       R"({"call": "CopyBits", "target": [100, 0, 120, 20], "source": )" + Image(20, 20) + "}",
       kSurface, "page"},
      {"a stretch above the top edge",
       R"({"call": "StretchBlt", "target": [0, -40, 50, 0], "source": )" + Image(5, 5) + "}",
       kSurface, "page"},
      {"a path in the band above", R"({"call": "FillPath", "path": "M10 10 H90 V30 H10 Z"})",
       kLowerBand, "band"},
      {"a path whose clip lies in the band above",
       R"({"call": "FillPath", "path": "M10 10 H90 V70 H10 Z",
           "clip": {"path": "M0 0 H50 V39 H0 Z"}})",
       kLowerBand, "band"},
      {"a paint under a rectangle off the surface",
       R"({"call": "Paint", "brush": "#000000", "clip": {"rect": [-50, 0, 0, 80]}})", kSurface,
       "page"},
      {"a path outside its clip",
       R"({"call": "FillPath", "path": "M10 10 H20 V20 H10 Z",
           "clip": {"rect": [50, 50, 60, 60]}})",
       kSurface, "page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trace trace;
    const DrawCall call = Draw(c.call);
    PlayOn(c.area, c.areaName, call, trace);
    EXPECT_EQ(seen.calls, 0);
    // Fatal, because the next check indexes the first line and would read past the end of an empty
    // trace.
    ASSERT_EQ(trace.lines().size(), 1u) << trace.Text();
    EXPECT_EQ(trace.lines()[0], std::string(DrawPlayer::Name(call.kind)) +
                                    " not made: nothing of it lies on the " + c.areaName);
  }
}

}  // namespace
}  // namespace vq::host
