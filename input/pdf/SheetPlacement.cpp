#include "SheetPlacement.h"

#include <algorithm>
#include <cmath>

#include "PdfPrint.h"

namespace vq::input {
namespace {

constexpr SHORT kLandscape = 2;

// A page that overshoots the sheet by less than a pixel either way fits it.
constexpr float kFitTolerance = 1.0f;

LONG Round(float value) { return static_cast<LONG>(std::lround(value)); }

}  // namespace

int PagesPerSheet(int nUpIndex) {
  switch (nUpIndex) {
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 6;
    case 5:
      return 9;
    case 6:
    case 7:
      return 16;
    default:
      return 1;
  }
}

int PagesPerSheetOf(const host::JobSpec& job) {
  for (const host::PrivateField& field : job.devmode.privateFields) {
    if (field.name == "pagesPerSheetIndex" && field.kind == host::PrivateField::Kind::Integer) {
      return PagesPerSheet(static_cast<int>(std::clamp<std::int64_t>(field.integer, 0, 100)));
    }
  }
  return 1;
}

SheetPlacement::SheetPlacement(const host::JobSpec& job, bool halfTurn)
    : base_(GeometryFor(job, PageSize{})), margins_(job.description.margins), halfTurn_(halfTurn) {
  sheetWidth_ = base_.surfaceWidth + margins_.left + margins_.right;
  sheetHeight_ = base_.surfaceHeight + margins_.top + margins_.bottom;
  pages_ = PagesPerSheetOf(job);
  orientation_ = job.devmode.publicDevmode.dmOrientation == kLandscape ? 2 : 1;
  turned_ = pages_ == 2 || pages_ == 6;
  const float width = static_cast<float>(base_.surfaceWidth);
  const float height = static_cast<float>(base_.surfaceHeight);
  if (pages_ == 1) {
    viewWidth_ = static_cast<float>(sheetWidth_);
    viewHeight_ = static_cast<float>(sheetHeight_);
    viewX_ = -static_cast<float>(margins_.left);
    viewY_ = -static_cast<float>(margins_.top);
    return;
  }
  viewWidth_ = turned_ ? height : width;
  viewHeight_ = turned_ ? width : height;
  // The longer side of the view takes the longer side of the grid.
  const int side = pages_ == 2   ? 2
                   : pages_ == 6 ? 3
                                 : static_cast<int>(std::lround(std::sqrt(pages_)));
  const int other = pages_ / side;
  const bool wide = viewWidth_ >= viewHeight_;
  columns_ = wide ? side : other;
  rows_ = wide ? other : side;
}

SheetPlacement::Cell SheetPlacement::CellOf(int slot) const {
  const int column = slot % columns_, row = slot / columns_ % rows_;
  const float width = viewWidth_ / static_cast<float>(columns_);
  const float height = viewHeight_ / static_cast<float>(rows_);
  return Cell{width * static_cast<float>(column), height * static_cast<float>(row), width, height};
}

PageGeometry SheetPlacement::Place(int slot, const PageSize& page) const {
  PageGeometry geometry = base_;
  geometry.originX = page.originX * base_.scale + static_cast<float>(margins_.left);
  geometry.originY = page.originY * base_.scale + static_cast<float>(margins_.top);
  const float w = std::max(page.width, 1.0f), h = std::max(page.height, 1.0f);
  if (pages_ == 1 && w * base_.scale <= viewWidth_ + kFitTolerance &&
      h * base_.scale <= viewHeight_ + kFitTolerance) {
    return Turned(geometry);
  }
  const Cell cell = CellOf(slot);
  const float scale = std::min(cell.width / w, cell.height / h);
  // The page's top left corner in the reading view, the page centred in its cell.
  const float u = cell.left + (cell.width - w * scale) / 2;
  const float v = cell.top + (cell.height - h * scale) / 2;
  geometry.scale = scale;
  geometry.clip = Turned(CellBox(slot));
  if (!turned_) {
    geometry.originX = -(viewX_ + u - page.originX * scale);
    geometry.originY = -(viewY_ + v - page.originY * scale);
  } else {
    // The view turned a quarter counter-clockwise: its (u, v) is the surface's
    // (v, viewWidth - u).
    geometry.quarterTurns = 1;
    geometry.originX = -(viewX_ + v - page.originY * scale);
    geometry.originY = -(viewY_ + viewWidth_ - u + page.originX * scale);
  }
  return Turned(geometry);
}

RECTL SheetPlacement::CellBox(int slot) const {
  const Cell c = CellOf(slot);
  if (!turned_) {
    return RECTL{Round(viewX_ + c.left), Round(viewY_ + c.top), Round(viewX_ + c.left + c.width),
                 Round(viewY_ + c.top + c.height)};
  }
  // The view turned a quarter counter-clockwise: its (u, v) is the surface's (v, viewWidth - u).
  return RECTL{Round(viewX_ + c.top), Round(viewY_ + viewWidth_ - c.left - c.width),
               Round(viewX_ + c.top + c.height), Round(viewY_ + viewWidth_ - c.left)};
}

// Half a turn about the sheet's centre: a surface pixel (x, y) goes to (kx - x, ky - y), where
// kx and ky are the sheet's size less twice the surface's offset on it.
PageGeometry SheetPlacement::Turned(PageGeometry geometry) const {
  if (!halfTurn_) return geometry;
  const float kx = static_cast<float>(sheetWidth_ - 2 * margins_.left);
  const float ky = static_cast<float>(sheetHeight_ - 2 * margins_.top);
  geometry.quarterTurns = (geometry.quarterTurns + 2) % 4;
  geometry.originX = -(kx + geometry.originX);
  geometry.originY = -(ky + geometry.originY);
  return geometry;
}

RECTL SheetPlacement::Turned(const RECTL& box) const {
  if (!halfTurn_) return box;
  const LONG kx = sheetWidth_ - 2 * margins_.left, ky = sheetHeight_ - 2 * margins_.top;
  return RECTL{kx - box.right, ky - box.bottom, kx - box.left, ky - box.top};
}

host::SheetLayout SheetPlacement::Layout(int firstPage, int count, int documentPages) const {
  host::SheetLayout layout;
  layout.layoutWidth = base_.surfaceWidth;
  layout.layoutHeight = base_.surfaceHeight;
  layout.sheetWidth = sheetWidth_;
  layout.sheetHeight = sheetHeight_;
  layout.documentPages = documentPages;
  layout.turned = turned_;
  for (int slot = 0; slot < count && slot < pages_; ++slot) {
    host::LogicalPagePlace place;
    place.pageNumber = firstPage + slot;
    place.orientation = orientation_;
    place.box = pages_ == 1 ? RECTL{0, 0, base_.surfaceWidth, base_.surfaceHeight} : CellBox(slot);
    place.box = Turned(place.box);
    layout.pages.push_back(place);
  }
  return layout;
}

}  // namespace vq::input
