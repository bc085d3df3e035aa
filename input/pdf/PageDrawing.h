// A page of a document as the host's drawing calls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drawspec.h"

namespace vq::input {

// Where a page lands on the printable surface: a point (x, y) of the page in points goes to
// the device pixel (x * scale - originX, y * scale - originY), or, for a page turned by
// quarter turns counter-clockwise as the sheet shows it, to (y, -x), (-x, -y) or (-y, x) times
// scale less the origin for one, two or three turns; the surface is surfaceWidth x
// surfaceHeight pixels from (0, 0).
struct PageGeometry {
  float scale = 600.0f / 72.0f;
  float originX = 0;
  float originY = 0;
  int quarterTurns = 0;  // 0 to 3
  LONG surfaceWidth = 0;
  LONG surfaceHeight = 0;
  // What the placement does other than the document asks (a page scaled to fit its paper), one
  // sentence, or empty; the page's drawing carries it among its warnings.
  std::string warning;
  // Where the page may draw on the surface, when less than all of it (its cell of an N-up
  // sheet).
  std::optional<RECTL> clip;
};

struct PageDrawing {
  std::vector<host::DrawCall> calls;
  // What could not be read (a damaged object) and what was drawn other than the document asks
  // (a clip of two paths kept as one, ...), one sentence each, without repeats.
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
  // Why the page cannot be printed at all (its calls are left empty), or empty.
  std::string fault;
};

}  // namespace vq::input
