// CUPS raster pages as the drawing calls of a job: each page's rows go to the printer as
// bitmaps, band by band, through CopyBits (StretchBlt when the raster's resolution is not the
// device's).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobspec.h"

namespace vq::cups {

// Where the pages land: the device's resolution, the printable surface in device pixels and
// where it starts on the paper (the raster covers the whole paper).
struct PageGeometry {
  LONG resolution = 600;
  LONG width = 0;
  LONG height = 0;
  LONG offsetX = 0;
  LONG offsetY = 0;
};

// The printable surface of the job: the selected paper, turned for landscape, at the selected
// resolution, less the margins.
PageGeometry GeometryOf(const host::JobSpec& job);

// Reads up to `length` bytes into `buffer`; 0 at the end of the input, -1 on a read error.
using ReadFunction = std::function<ssize_t(unsigned char* buffer, size_t length)>;

// Rows per band: a band of a full-width page at 1200 dpi in colour stays near 4 MB.
inline constexpr LONG kBandRows = 128;

struct RasterPages {
  std::vector<host::Page> pages;  // every page read completely
  std::string fault;              // empty, or what is wrong with the stream after those pages
};

// Reads a CUPS raster stream (any of its sync words and versions) a page at a time, each page
// read from the input only when it is asked for, so that a page is printed while the next is
// still on its way. Rows that are white throughout a band are not sent: the printer's page
// starts white. A damaged or unsupported stream stops the reading with `fault` set.
class RasterReader {
 public:
  RasterReader(ReadFunction read, const PageGeometry& geometry);
  ~RasterReader();
  RasterReader(const RasterReader&) = delete;
  RasterReader& operator=(const RasterReader&) = delete;
  // The next page, read completely; false at the stream's end or where it is damaged.
  bool Next(host::Page& page);
  // Empty, or what is wrong with the stream after the pages read.
  const std::string& fault() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  PageGeometry geometry_;
};

// Reads a CUPS raster stream (any of its sync words and versions) to its end. Rows that are
// white throughout a band are not sent: the printer's page starts white. A damaged or
// unsupported stream stops the reading with `fault` set; the pages before it stay.
RasterPages ReadRasterPages(const ReadFunction& read, const PageGeometry& geometry);

}  // namespace vq::cups
