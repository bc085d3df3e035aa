// What the host render tests share: small surfaces, paths from point lists, the colour of a
// pixel, and a decoder of the raster the host sends back into pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ddi/builders.h"
#include "plugin/raster/RasterDecoder.h"
#include "render/PageSurface.h"

namespace vq::host::render::testing {

inline std::unique_ptr<PageSurface> MakeSurface(LONG width, LONG height, bool colour,
                                                int bands = 1) {
  std::string error;
  auto surface = PageSurface::Create({width, height, 600, colour, bands}, &error);
  EXPECT_NE(surface, nullptr) << error;
  return surface;
}

// The pixel as 0xRRGGBB (grey surfaces repeat their grey).
inline std::uint32_t At(const PageSurface& surface, LONG x, LONG y) {
  const BYTE* p = surface.Pixel(x, y);
  if (!surface.colour()) return p[0] * 0x010101u;
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// Closed polygons, each a figure of whole-pixel points.
inline vq::Path Polygons(const std::vector<std::vector<std::pair<double, double>>>& figures,
                         bool close = true) {
  vq::PathBuilder builder;
  for (const auto& figure : figures) {
    builder.MoveTo({vq::ToFix(figure[0].first), vq::ToFix(figure[0].second)});
    for (size_t i = 1; i < figure.size(); ++i) {
      builder.LineTo({vq::ToFix(figure[i].first), vq::ToFix(figure[i].second)});
    }
    if (close) builder.CloseFigure();
  }
  return builder.Build();
}

// The page as the printer would see the host's raster: white where nothing was sent, the
// decoded pixels (0xRRGGBB, or 0x000000 / 0xFFFFFF for one bit) where it was.
struct DecodedPage {
  LONG width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  int blocks = 0;
  bool paletteBalanced = true;  // every push has its pop, in order
  std::vector<int> methods;     // the method of every row sent, in order
  std::string error;
  std::uint32_t At(LONG x, LONG y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline std::vector<BYTE> UnpackBits(const std::string& in, std::string* error) {
  std::vector<BYTE> out;
  for (size_t i = 0; i < in.size();) {
    const int n = static_cast<signed char>(in[i++]);
    if (n >= 0) {
      if (i + n + 1 > in.size()) {
        *error = "literal past the row";
        return out;
      }
      out.insert(out.end(), in.begin() + i, in.begin() + i + n + 1);
      i += n + 1;
    } else if (n != -128) {
      if (i >= in.size()) {
        *error = "run past the row";
        return out;
      }
      out.insert(out.end(), 1 - n, static_cast<BYTE>(in[i++]));
    }
  }
  return out;
}

// Reads the host's raster blocks from a stream (other bytes are passed over) onto a white page.
inline DecodedPage DecodeRaster(std::string_view stream, LONG width, LONG height) {
  DecodedPage page;
  page.width = width;
  page.height = height;
  page.pixels.assign(static_cast<size_t>(width) * height, 0xFFFFFF);
  int depth = 0;
  bool colour = false, inRaster = false;
  long long x0 = 0, y = 0, cursorX = 0, cursorY = 0, rasterWidth = 0, method = 0;
  std::vector<BYTE> seed;
  size_t i = 0;
  auto number = [&](size_t& at) {
    size_t start = at;
    while (at < stream.size() &&
           (isdigit(static_cast<unsigned char>(stream[at])) || stream[at] == '-'))
      ++at;
    return std::stoll(std::string(stream.substr(start, at - start)));
  };
  while (i + 2 < stream.size()) {
    if (stream[i] != '\x1b' || stream[i + 1] != '*') {
      ++i;
      continue;
    }
    const char group = stream[i + 2];
    size_t at = i + 3;
    if (at >= stream.size() ||
        !(isdigit(static_cast<unsigned char>(stream[at])) || stream[at] == '-')) {
      if (group == 'r' && at < stream.size() && stream[at] == 'C') {
        inRaster = false;
        ++page.blocks;
      }
      i = at;
      continue;
    }
    const long long value = number(at);
    const char param = stream[at++];
    i = at;
    if (group == 'p' && param == 'P') {
      depth += value == 0 ? 1 : -1;
      if (depth < 0) page.paletteBalanced = false;
    } else if (group == 'p' && param == 'X') {
      cursorX = value;
    } else if (group == 'p' && param == 'Y') {
      cursorY = value;
    } else if (group == 'v' && param == 'W') {
      colour =
          value == 6 && stream.substr(at, 6) == std::string_view("\x00\x03\x08\x08\x08\x08", 6);
      i = at + value;
    } else if (group == 'r' && param == 'U') {
      colour = false;
    } else if (group == 'r' && param == 'S') {
      rasterWidth = value;
    } else if (group == 'r' && param == 'A') {
      inRaster = true;
      x0 = cursorX;
      y = cursorY;
      seed.assign(colour ? rasterWidth * 3 : (rasterWidth + 7) / 8, 0);
    } else if (group == 'b' && param == 'M') {
      method = value;
    } else if (group == 'b' && param == 'Y') {
      y += value;
      std::fill(seed.begin(), seed.end(), BYTE{0});  // rows skipped clear the seed row
    } else if (group == 'b' && param == 'W') {
      if (!inRaster || (method != 2 && method != 3))
        page.error = "row outside a block or not packed";
      if (value < 0 || at + static_cast<size_t>(value) > stream.size()) {
        page.error = "row data runs past the stream";
        break;
      }
      const std::string_view data(stream.data() + at, static_cast<size_t>(value));
      std::vector<BYTE> row(colour ? rasterWidth * 3 : (rasterWidth + 7) / 8, 0);
      if (method == 3) row = seed;
      const bool ok =
          method == 3 ? vq::test::DecodeDeltaRow(data, row) : vq::test::DecodePackBits(data, row);
      if (!ok) page.error = "row does not decode";
      seed = row;
      page.methods.push_back(static_cast<int>(method));
      i = at + value;
      for (long long x = 0; x < rasterWidth; ++x) {
        std::uint32_t pixel;
        if (colour) {
          const size_t k = static_cast<size_t>(x) * 3;
          // A short colour row ends in zeros, which are black.
          pixel = (std::uint32_t{row[k]} << 16) | (std::uint32_t{row[k + 1]} << 8) | row[k + 2];
        } else {
          const size_t k = static_cast<size_t>(x) >> 3;
          const bool black = (row[k] & (0x80 >> (x & 7))) != 0;
          pixel = black ? 0x000000 : 0xFFFFFF;
        }
        // White is transparent: it leaves what lies below.
        if (pixel == 0xFFFFFF) continue;
        const long long px = x0 + x;
        if (px < 0 || px >= width || y < 0 || y >= height) {
          page.error = "pixel outside the page";
          continue;
        }
        page.pixels[static_cast<size_t>(y) * width + px] = pixel;
      }
      ++y;
    }
  }
  if (depth != 0) page.paletteBalanced = false;
  return page;
}

}  // namespace vq::host::render::testing
