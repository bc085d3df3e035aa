// Logical pages on the printer's sheets, as a print processor lays them out: one page a sheet
// as the document gives it, or 2, 4, 6, 9 or 16 pages scaled into a grid of the printable
// area; two and six pages a sheet are turned a quarter, so that they read across the sheet.
#pragma once

#include "PageDrawing.h"
#include "PdfDocument.h"
#include "jobspec.h"
#include "sheetlayout.h"

namespace vq::input {

// The pages a sheet holds for the devmode's N-up index: 2, 3, 4, 5, 6 and 7 give 2, 4, 6, 9,
// 16 and 16, anything else 1.
int PagesPerSheet(int nUpIndex);

// The pages a sheet of the job holds, from its private devmode field pagesPerSheetIndex.
int PagesPerSheetOf(const host::JobSpec& job);

class SheetPlacement {
 public:
  // The sheets of the job: its paper, orientation, margins and pages per sheet; with
  // `halfTurn` everything on the sheet is turned half a turn (reverse portrait and reverse
  // landscape), so that the printer prints the sheet upright, registered as it always is.
  explicit SheetPlacement(const host::JobSpec& job, bool halfTurn = false);

  int pagesPerSheet() const { return pages_; }
  // Where the page in `slot` (from 0) of a sheet lands. One page a sheet lands as GeometryFor
  // places it, unless it is larger than the sheet, when it is scaled to fit and centred; on a
  // sheet of several, each page is scaled to fit its cell of the grid and centred in it, and
  // draws nothing outside the cell.
  PageGeometry Place(int slot, const PageSize& page) const;
  // The layout of a sheet that holds `count` pages, the first of them page `firstPage` (from
  // 1) of the `documentPages` the document prints.
  host::SheetLayout Layout(int firstPage, int count, int documentPages) const;

 private:
  struct Cell {
    float left, top, width, height;  // in the reading view
  };
  Cell CellOf(int slot) const;
  // The cell's box on the surface, before the sheet's half turn.
  RECTL CellBox(int slot) const;
  // A place on the surface before the sheet's half turn, and after it.
  PageGeometry Turned(PageGeometry geometry) const;
  RECTL Turned(const RECTL& box) const;

  PageGeometry base_;  // the sheet's surface, a page placed corner to corner
  host::Margins margins_;
  LONG sheetWidth_ = 0, sheetHeight_ = 0;
  int pages_ = 1;
  int columns_ = 1, rows_ = 1;
  bool turned_ = false;
  bool halfTurn_ = false;
  std::int16_t orientation_ = 1;
  // The reading view: the printable surface, turned a quarter for turned pages, or the whole
  // sheet for one page a sheet; where its origin lies on the surface.
  float viewWidth_ = 0, viewHeight_ = 0, viewX_ = 0, viewY_ = 0;
};

}  // namespace vq::input
