// Pictures of what the host drew on each page, as the printer prints it: the ink of every area
// the host sends, laid over the page so far (white leaves what lies below, as on paper).
// Monochrome pages show their halftone's black and white, colour pages their RGB.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "render/PageSurface.h"

namespace vq::host::render {

struct PageImage {
  LONG width = 0;
  LONG height = 0;
  int channels = 1;          // 1 grey, 3 red, green and blue
  std::vector<BYTE> pixels;  // row by row, white where nothing was sent
  const BYTE* At(LONG x, LONG y) const {
    return pixels.data() + (static_cast<size_t>(y) * width + x) * channels;
  }
};

class PageImages {
 public:
  // Lays the ink of `area` (cut to the surface's band) over page `page`'s picture, made white
  // at the surface's size when the page is new. An empty area only makes the page.
  void Add(LONG page, const PageSurface& surface, const RECTL& area);
  const std::map<LONG, PageImage>& pages() const { return pages_; }

 private:
  std::map<LONG, PageImage> pages_;
};

// The picture as an 8-bit grey or RGB PNG file.
std::string EncodePng(const PageImage& image);
// A PNG file as an 8-bit picture of `channels` (1 or 3); false with `error` set when it is not
// a PNG the decoder reads or larger than kMaxSurfaceBytes.
bool DecodePng(std::string_view file, int channels, PageImage* image, std::string* error);

}  // namespace vq::host::render
