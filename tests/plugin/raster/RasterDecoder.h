// A reader of PCL raster blocks as a printer would decode them: the block's sizes and start
// mode, and every row expanded from unencoded, PackBits or delta-row form, with the seed row
// carried from row to row. Tests compare what was sent with what was drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq::test {

struct RasterBlock {
  std::int32_t width = 0;  // source size, "*r#s#T"
  std::int32_t height = 0;
  std::optional<std::int32_t> destWidth;  // decipoints, "*t#h#V"
  std::optional<std::int32_t> destHeight;
  std::int32_t startMode = -1;
  bool ended = false;                           // closed by "*rC"
  std::vector<std::vector<std::uint8_t>> rows;  // each of the block's row byte count
  std::vector<std::int32_t> methods;            // the method each row was sent with
  std::vector<std::int32_t> methodCommands;     // every "*b#M" of the block, in order
};

// Decodes a row in PCL compression method 2 into `row` (its size is the row length; bytes
// beyond it are dropped, a short row leaves zeros). False on a truncated stream.
inline bool DecodePackBits(std::string_view data, std::vector<std::uint8_t>& row) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < data.size();) {
    const auto header = static_cast<std::uint8_t>(data[i++]);
    if (header < 128) {
      const std::size_t count = header + 1u;
      if (i + count > data.size()) return false;
      for (std::size_t k = 0; k < count; ++k, ++out) {
        if (out < row.size()) row[out] = static_cast<std::uint8_t>(data[i + k]);
      }
      i += count;
    } else if (header > 128) {
      if (i >= data.size()) return false;
      const auto value = static_cast<std::uint8_t>(data[i++]);
      for (std::size_t k = 0; k < 257u - header; ++k, ++out) {
        if (out < row.size()) row[out] = value;
      }
    }
  }
  return true;
}

// Applies a method 3 row to `row`, which holds the seed. False on a truncated stream.
inline bool DecodeDeltaRow(std::string_view data, std::vector<std::uint8_t>& row) {
  std::size_t position = 0;
  for (std::size_t i = 0; i < data.size();) {
    const auto command = static_cast<std::uint8_t>(data[i++]);
    const std::size_t count = (command >> 5) + 1u;
    std::size_t offset = command & 31u;
    if (offset == 31) {
      std::uint8_t more = 255;
      while (more == 255) {
        if (i >= data.size()) return false;
        more = static_cast<std::uint8_t>(data[i++]);
        offset += more;
      }
    }
    position += offset;
    if (i + count > data.size()) return false;
    for (std::size_t k = 0; k < count; ++k, ++position) {
      if (position < row.size()) row[position] = static_cast<std::uint8_t>(data[i + k]);
    }
    i += count;
  }
  return true;
}

// Every raster block of `stream`, for pixels of `bitsPerPixel`. Other commands are skipped.
// A malformed block (unknown method, truncated data) makes `error` say what went wrong.
inline std::vector<RasterBlock> DecodeRaster(std::string_view stream, std::int32_t bitsPerPixel,
                                             std::string* error = nullptr) {
  std::vector<RasterBlock> blocks;
  std::int32_t width = 0, height = 0, method = 0;
  std::optional<std::int32_t> destWidth, destHeight;
  std::vector<std::uint8_t> seed;
  const auto fail = [&](const std::string& what) {
    if (error != nullptr && error->empty()) *error = what;
  };
  const auto rowBytes = [&] {
    return static_cast<std::size_t>((std::int64_t{width} * bitsPerPixel + 7) / 8);
  };
  for (std::size_t i = 0; i < stream.size();) {
    if (stream[i++] != '\x1b' || i + 1 >= stream.size()) continue;
    const char family = stream[i++];
    if (family == '%' || family == 'E') continue;
    const char group = stream[i++];
    for (bool more = true; more && i < stream.size();) {
      std::int64_t value = 0;
      bool negative = false;
      if (stream[i] == '-' || stream[i] == '+') negative = stream[i++] == '-';
      while (i < stream.size() && stream[i] >= '0' && stream[i] <= '9') {
        value = value * 10 + (stream[i++] - '0');
      }
      if (i >= stream.size()) break;
      const char parameter = stream[i++];
      more = parameter >= 'a' && parameter <= 'z';
      const auto v = static_cast<std::int32_t>(negative ? -value : value);
      const char upper = static_cast<char>(more ? parameter - 32 : parameter);
      if (family != '*') continue;
      if (group == 'r' && upper == 'S') width = v;
      if (group == 'r' && upper == 'T') height = v;
      if (group == 't' && upper == 'H') destWidth = v;
      if (group == 't' && upper == 'V') destHeight = v;
      if (group == 'r' && upper == 'A') {
        RasterBlock block;
        block.width = width;
        block.height = height;
        block.destWidth = destWidth;
        block.destHeight = destHeight;
        block.startMode = v;
        blocks.push_back(block);
        // The printer starts every block with a seed row of zeros.
        seed.assign(rowBytes(), 0);
        destWidth.reset();
        destHeight.reset();
      }
      // Ending a block also returns the printer to unencoded rows.
      if (group == 'r' && upper == 'C') {
        method = 0;
        if (!blocks.empty()) blocks.back().ended = true;
      }
      if (group == 'b' && upper == 'M') {
        method = v;
        if (!blocks.empty()) blocks.back().methodCommands.push_back(v);
      }
      if (group == 'b' && upper == 'W') {
        if (v < 0 || i + static_cast<std::size_t>(v) > stream.size()) {
          fail("row data runs past the stream");
          return blocks;
        }
        const std::string_view data = stream.substr(i, static_cast<std::size_t>(v));
        i += static_cast<std::size_t>(v);
        if (blocks.empty()) {
          fail("row outside a raster block");
          continue;
        }
        std::vector<std::uint8_t> row(rowBytes(), 0);
        bool ok = true;
        if (method == 0) {
          for (std::size_t k = 0; k < data.size() && k < row.size(); ++k) {
            row[k] = static_cast<std::uint8_t>(data[k]);
          }
        } else if (method == 2) {
          ok = DecodePackBits(data, row);
        } else if (method == 3) {
          row = seed;
          ok = DecodeDeltaRow(data, row);
        } else {
          ok = false;
        }
        if (!ok)
          fail("row " + std::to_string(blocks.back().rows.size()) + " of method " +
               std::to_string(method) + " does not decode");
        seed = row;
        blocks.back().rows.push_back(row);
        blocks.back().methods.push_back(method);
      }
    }
  }
  return blocks;
}

}  // namespace vq::test
