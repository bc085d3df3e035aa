// A PDF document opened with MuPDF: its pages, their sizes and their drawing calls.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PageDrawing.h"

namespace vq::input {

// A document that cannot be printed: not a PDF, damaged beyond repair, encrypted, or asked
// for pages it does not have. The message names the file and the fault.
class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A page's size in points as it shows: after its rotation, from its crop box.
struct PageSize {
  float width = 0;
  float height = 0;
  float originX = 0;  // where the box starts in the page's own space
  float originY = 0;
};

class PdfDocument {
 public:
  // Throws PdfError naming `path` when it cannot be opened as a printable PDF. Messages name
  // the document `name` instead when it is given (a copy's path means nothing to the user).
  explicit PdfDocument(const std::string& path, const std::string& name = {});
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  const std::string& path() const;
  // What messages call it: `name`, else its path.
  const std::string& name() const;
  // The title its information dictionary gives, on one line; empty when it gives none.
  std::string Title() const;
  int PageCount() const;
  // `index` counts from 0. Throws PdfError when the page cannot be loaded at all.
  PageSize SizeOf(int index);
  // The page's drawing calls, with what MuPDF warned about while it read the page. Throws
  // PdfError naming the page when its calls would pass their memory bound.
  PageDrawing Draw(int index, const PageGeometry& geometry);
  // What MuPDF warned about since the last call (a repaired cross-reference table, ...).
  std::vector<std::string> TakeWarnings();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The pages a range such as "1-3,5" or "7-" names, counting from 1, in the order given.
// Throws PdfError naming `file` for a malformed range or a page beyond `pageCount`.
std::vector<int> ParsePageRanges(const std::string& text, int pageCount, const std::string& file);

}  // namespace vq::input
