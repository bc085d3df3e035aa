// Small TrueType font files made to measure, and font images held in blocks of exactly their
// size so that a read past the end is caught by the address sanitizer.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fonts/TrueTypeTables.h"

namespace vq::test {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
inline void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}
inline void Set16(Bytes& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v);
}
inline void Set32(Bytes& out, std::size_t at, std::uint32_t v) {
  Set16(out, at, v >> 16);
  Set16(out, at + 2, v & 0xFFFF);
}

// A font image in a heap block of exactly its size.
class ExactImage {
 public:
  explicit ExactImage(const Bytes& bytes)
      : data_(new std::uint8_t[bytes.size()]), size_(bytes.size()) {
    if (!bytes.empty()) std::memcpy(data_.get(), bytes.data(), bytes.size());
  }
  FontImage image() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_;
};

// Table records in the order added; their data in the file order given to Place (the record
// order when none is given), each table at a multiple of 4, the last one not padded.
class FontBuilder {
 public:
  FontBuilder& Add(const char* tag, Bytes data) {
    tables_.emplace_back(tag, std::move(data));
    order_.push_back(order_.size());
    return *this;
  }
  // The indices of the tables as they follow one another in the file.
  FontBuilder& Place(std::vector<std::size_t> order) {
    order_ = std::move(order);
    return *this;
  }
  std::size_t TableOffset(std::size_t index) const {
    std::size_t at = 12 + 16 * tables_.size();
    for (std::size_t i : order_) {
      if (i == index) break;
      at += (tables_[i].second.size() + 3) & ~std::size_t{3};
    }
    return at;
  }
  Bytes Build() const {
    Bytes out;
    Put32(out, 0x00010000);
    Put16(out, static_cast<std::uint32_t>(tables_.size()));
    Put16(out, 0x0080);  // searchRange, entrySelector and rangeShift travel as they are
    Put16(out, 0x0003);
    Put16(out, 0x0040);
    for (std::size_t i = 0; i < tables_.size(); ++i) {
      out.insert(out.end(), tables_[i].first.begin(), tables_[i].first.begin() + 4);
      Put32(out, 0x11111111u * static_cast<std::uint32_t>(i + 1));  // checksum
      Put32(out, static_cast<std::uint32_t>(TableOffset(i)));
      Put32(out, static_cast<std::uint32_t>(tables_[i].second.size()));
    }
    for (std::size_t i : order_) {
      out.resize(TableOffset(i), 0);
      out.insert(out.end(), tables_[i].second.begin(), tables_[i].second.end());
    }
    return out;
  }

 private:
  std::vector<std::pair<std::string, Bytes>> tables_;
  std::vector<std::size_t> order_;
};

inline Bytes Head(std::uint16_t unitsPerEm, std::uint16_t indexToLocFormat) {
  Bytes t(54, 0);
  Set16(t, 18, unitsPerEm);
  Set16(t, 50, indexToLocFormat);
  return t;
}
inline Bytes Maxp(std::uint16_t numGlyphs) {
  Bytes t(6, 0);
  Set32(t, 0, 0x00005000);
  Set16(t, 4, numGlyphs);
  return t;
}
inline Bytes Hhea(std::uint16_t advanceMax, std::int16_t minLeft, std::int16_t minRight) {
  Bytes t(36, 0);
  Set16(t, 10, advanceMax);
  Set16(t, 12, static_cast<std::uint16_t>(minLeft));
  Set16(t, 14, static_cast<std::uint16_t>(minRight));
  return t;
}
inline Bytes Os2(std::uint16_t xAvg, std::uint16_t widthClass, std::uint16_t fsSelection) {
  Bytes t(78, 0);
  Set16(t, 2, xAvg);
  Set16(t, 6, widthClass);
  for (std::uint8_t i = 0; i < 10; ++i) t[32 + i] = static_cast<std::uint8_t>(i + 1);  // panose
  Set16(t, 62, fsSelection);
  return t;
}
// The entries as stored: halved byte offsets in a short table, byte offsets in a long one.
inline Bytes Loca(const std::vector<std::uint32_t>& entries, bool longOffsets) {
  Bytes t;
  for (std::uint32_t e : entries) longOffsets ? Put32(t, e) : Put16(t, e);
  return t;
}

struct Segment {
  std::uint16_t start, end, delta, rangeOffset;
};

// A format 4 subtable; the final 0xFFFF segment is the caller's to give.
inline Bytes Format4(const std::vector<Segment>& segments, const std::vector<std::uint16_t>& ids) {
  Bytes t;
  const auto n = static_cast<std::uint32_t>(segments.size());
  Put16(t, 4);
  Put16(t, 16 + 8 * n + 2 * static_cast<std::uint32_t>(ids.size()));
  Put16(t, 0);
  Put16(t, 2 * n);
  Put16(t, 0);
  Put16(t, 0);
  Put16(t, 0);
  for (const Segment& s : segments) Put16(t, s.end);
  Put16(t, 0);
  for (const Segment& s : segments) Put16(t, s.start);
  for (const Segment& s : segments) Put16(t, s.delta);
  for (const Segment& s : segments) Put16(t, s.rangeOffset);
  for (std::uint16_t id : ids) Put16(t, id);
  return t;
}
inline Bytes Format6() {
  Bytes t;
  for (std::uint32_t w : {6u, 12u, 0u, 0x20u, 1u, 7u}) Put16(t, w);
  return t;
}

struct Encoding {
  std::uint16_t platform, encoding;
  Bytes subtable;
};

inline Bytes Cmap(const std::vector<Encoding>& encodings) {
  Bytes t;
  Put16(t, 0);
  Put16(t, static_cast<std::uint32_t>(encodings.size()));
  std::uint32_t at = 4 + 8 * static_cast<std::uint32_t>(encodings.size());
  for (const Encoding& e : encodings) {
    Put16(t, e.platform);
    Put16(t, e.encoding);
    Put32(t, at);
    at += static_cast<std::uint32_t>(e.subtable.size());
  }
  for (const Encoding& e : encodings) t.insert(t.end(), e.subtable.begin(), e.subtable.end());
  return t;
}

// The twelve tables of a typical font, recorded alphabetically; the data of prep comes third
// in the file, or last.
inline Bytes TwelveTables(std::uint32_t hmtxBytes, std::uint32_t prepBytes, bool prepLast) {
  const Bytes cmap = Cmap({{3, 1, Format4({{0xFFFF, 0xFFFF, 1, 0}}, {})}});
  FontBuilder builder;
  builder.Add("cmap", cmap)
      .Add("cvt ", Bytes(4000, 0x11))
      .Add("fpgm", Bytes(8000, 0x22))
      .Add("glyf", Bytes(4, 0x33))
      .Add("head", Head(2048, 0))
      .Add("hhea", Hhea(2000, -100, -50))
      .Add("hmtx", Bytes(hmtxBytes, 0x44))
      .Add("loca", Loca({0, 2}, false))
      .Add("maxp", Maxp(1))
      .Add("name", Bytes(40, 0x55))
      .Add("post", Bytes(32, 0x66))
      .Add("prep", Bytes(prepBytes, 0x77));
  if (prepLast) builder.Place({3, 7, 1, 2, 4, 5, 6, 8, 0, 9, 10, 11});
  if (!prepLast) builder.Place({3, 7, 11, 1, 2, 4, 5, 6, 8, 0, 9, 10});
  return builder.Build();
}

// A file of the machine, empty when it is not there.
inline Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace vq::test
