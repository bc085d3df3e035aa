// CUPS raster documents made to measure: pages of 8-bit RGB or grey rows, written with
// libcupsimage as a raster-producing filter would write them.
#pragma once

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vq::test {

struct RasterPageSpec {
  unsigned width = 0, height = 0;
  unsigned dpi = 600;
  bool colour = true;
  // The pixel at (x, y): red, green, blue (grey pages use red).
  std::function<std::array<std::uint8_t, 3>(unsigned x, unsigned y)> pixel;
  unsigned rowsWritten = ~0u;  // fewer than height: the document is cut off inside the page
};

// Writes the pages to `path` (uncompressed unless `mode` says otherwise); false when the file
// cannot be written.
inline bool WriteRaster(const std::string& path, const std::vector<RasterPageSpec>& pages,
                        cups_mode_t mode = CUPS_RASTER_WRITE) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  cups_raster_t* raster = cupsRasterOpen(fd, mode);
  bool ok = raster != nullptr;
  for (const RasterPageSpec& page : pages) {
    if (!ok) break;
    cups_page_header2_t h;
    std::memset(&h, 0, sizeof h);
    h.HWResolution[0] = h.HWResolution[1] = page.dpi;
    h.PageSize[0] = page.width * 72 / page.dpi;
    h.PageSize[1] = page.height * 72 / page.dpi;
    h.cupsWidth = page.width;
    h.cupsHeight = page.height;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = page.colour ? 24 : 8;
    h.cupsBytesPerLine = page.width * (page.colour ? 3 : 1);
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = page.colour ? CUPS_CSPACE_SRGB : CUPS_CSPACE_SW;
    h.NumCopies = 1;
    ok = cupsRasterWriteHeader2(raster, &h) != 0;
    std::vector<std::uint8_t> row(h.cupsBytesPerLine);
    for (unsigned y = 0; ok && y < page.height && y < page.rowsWritten; ++y) {
      for (unsigned x = 0; x < page.width; ++x) {
        const auto p = page.pixel(x, y);
        if (page.colour) {
          std::memcpy(&row[3 * x], p.data(), 3);
        } else {
          row[x] = p[0];
        }
      }
      ok = cupsRasterWritePixels(raster, row.data(), h.cupsBytesPerLine) == h.cupsBytesPerLine;
    }
  }
  if (raster != nullptr) cupsRasterClose(raster);
  return close(fd) == 0 && ok;
}

}  // namespace vq::test
