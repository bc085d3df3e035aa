/*
 * Packs a sheet's layout into a fixed-size byte record and wraps that record in an escape call.
 */
#include "sheetlayout.h"

namespace vq::host {
namespace {

using namespace sheet_layout;

// Shifting writes the lowest byte first whatever the machine's byte order: 0x0102 in 2 bytes
// becomes 02 01. Nothing checks the bounds, so at + bytes must stay within the record.
void Put(Bytes& record, size_t at, std::uint32_t value, int bytes = 4) {
  for (int i = 0; i < bytes; ++i)
    record[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

Bytes SheetLayoutRecord(const SheetLayout& layout) {
  Bytes record(kSheetLayoutBytes, 0);
  const auto word = [&record](size_t at, std::int32_t value) {
    Put(record, at, static_cast<std::uint32_t>(value));
  };
  word(kLayoutWidth, layout.layoutWidth);
  word(kLayoutHeight, layout.layoutHeight);
  word(kSheetWidth, layout.sheetWidth);
  word(kSheetHeight, layout.sheetHeight);
  word(kDocumentPageCount, layout.documentPages);
  word(kLayoutTurned, layout.turned ? 1 : 0);
  // The record starts zeroed, so the slots of absent pages stay zero.
  for (size_t i = 0; i < layout.pages.size() && i < kSheetLayoutPages; ++i) {
    const LogicalPagePlace& page = layout.pages[i];
    const size_t at = kPages + kPageBytes * i;
    word(at + kPageNumber, page.pageNumber);
    word(at + kLeft, page.box.left);
    word(at + kTop, page.box.top);
    word(at + kRight, page.box.right);
    word(at + kBottom, page.box.bottom);
    // Two bytes wide, unlike the page's other fields, so it bypasses word().
    Put(record, at + kOrientation, static_cast<std::uint16_t>(page.orientation), 2);
  }
  return record;
}

PageCall SheetLayoutCall(const SheetLayout& layout) {
  PageCall call;
  call.kind = PageCall::Kind::Escape;
  call.escape = kSheetLayoutEscape;
  call.input = SheetLayoutRecord(layout);
  return call;
}

}  // namespace vq::host
