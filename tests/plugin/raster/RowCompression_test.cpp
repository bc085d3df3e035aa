/*
 * Checks the PackBits and delta-row encoders, the chooser that keeps the shortest form of a row,
 * and the byte buffers. Fixed tables pin the exact bytes and also decode them again, so an
 * expectation that does not describe its input fails too. Random rows are then compared with plain
 * byte-at-a-time scans written here. Rows passed through one CompressionRecord must keep their
 * order, because each row becomes the seed of the next, and the method command is sent only when
 * the method differs from the one before.
 */
#include "raster/RowCompression.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "plugin/PluginFixture.h"
#include "plugin/raster/RasterDecoder.h"
#include "spool.h"

namespace vq::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
Bytes Repeat(std::size_t count, std::uint8_t value) { return Bytes(count, value); }
// Neighbouring bytes always differ, even where 255 wraps to 0, so a ramp holds no run and PackBits
// can only send it as literals.
Bytes Ramp(std::size_t count, std::uint8_t from = 0) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(from + i);
  return bytes;
}

// PackBits of `input` with room to spare; the encoded bytes, empty with -1 in `result`.
Bytes PackBits(const Bytes& input, std::int32_t* result = nullptr) {
  Bytes out(2 * input.size() + 8, 0xEE);
  const std::int32_t n = EncodePackBits(out.data(), static_cast<std::int32_t>(out.size()),
                                        input.data(), static_cast<std::int32_t>(input.size()));
  if (result != nullptr) *result = n;
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return out;
}

TEST(RowCompressionTest, PackBitsForms) {
  struct Case {
    const char* name;
    Bytes input;
    Bytes expected;
  };
  // A control byte below 0x80 is followed by that many literals plus one; above 0x80 it repeats
  // the next byte 257 minus control times. 0xFC is therefore five copies, and a run of 300 splits
  // into 128, 128 and 44, the last as 257 - 44 = 0xD5. Literals split the same way, 129 of them
  // into 128 and 1.
  const Case cases[] = {
      {"four equal bytes", Repeat(4, 7), {0x03, 7, 7, 7, 7}},
      {"five equal bytes", Repeat(5, 7), {0xFC, 7}},
      {"a run of 300", Repeat(300, 9), {0x81, 9, 0x81, 9, 0xD5, 9}},
      {"129 literals", Ramp(129), Concat({{0x7F}, Ramp(128), {0x00, 128}})},
      {"run between literals", Concat({{1, 2}, Repeat(6, 5), {3}}), {0x01, 1, 2, 0xFB, 5, 0x00, 3}},
      {"run of 129 leaves one copy",
       Concat({Repeat(129, 4), {1, 2}}),
       {0x81, 4, 0x00, 4, 0x01, 1, 2}},
      {"run to the last byte", Concat({{1, 2, 3}, Repeat(5, 8)}), {0x02, 1, 2, 3, 0xFC, 8}},
      {"three equal bytes stay literal",
       Concat({{1}, Repeat(3, 6), {2, 3}}),
       {0x05, 1, 6, 6, 6, 2, 3}},
      // The pairs examined fall on (2,3) and (5,6): the last pair ends at the last byte.
      {"four at the end, missed by the pairs",
       Concat({{1, 2, 3}, Repeat(4, 8)}),
       {0x06, 1, 2, 3, 8, 8, 8, 8}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackBits(c.input), c.expected) << c.name;
    // The expected bytes are decoded, not the encoder's output, which tests the table itself
    // against its input.
    Bytes decoded(c.input.size(), 0);
    EXPECT_TRUE(DecodePackBits(
        std::string_view(reinterpret_cast<const char*>(c.expected.data()), c.expected.size()),
        decoded));
    EXPECT_EQ(decoded, c.input) << c.name;
  }
}

TEST(RowCompressionTest, PackBitsCapacity) {
  Bytes out(64, 0xEE);
  const Bytes input = Ramp(32);
  // An empty row still needs a capacity of 1, although it encodes to 0 bytes.
  EXPECT_EQ(EncodePackBits(out.data(), 0, input.data(), 0), -1);
  EXPECT_EQ(EncodePackBits(out.data(), 1, input.data(), 0), 0);
  EXPECT_EQ(EncodePackBits(out.data(), 33, input.data(), 32), -1);  // 32 + 1 + 1 needed
  // The capacity asked for is one more than these literals use: 34 are required and 33 written.
  EXPECT_EQ(EncodePackBits(out.data(), 34, input.data(), 32), 33);
  EXPECT_EQ(EncodePackBits(nullptr, 34, input.data(), 32), -1);
  EXPECT_EQ(EncodePackBits(out.data(), 34, nullptr, 32), -1);
  EXPECT_EQ(EncodePackBits(out.data(), 34, input.data(), -1), -1);
}

// The row it was given is read, never changed, even while its last byte stands guard.
TEST(RowCompressionTest, PackBitsLeavesItsInputAlone) {
  // The input ends in a run, so a guard value left in the last byte would differ from the 3 that
  // belongs there and show in the comparison.
  const Bytes input = Concat({Ramp(10), Repeat(7, 3)});
  Bytes copy = input;
  Bytes out(64);
  ASSERT_GT(EncodePackBits(out.data(), 64, copy.data(), static_cast<std::int32_t>(copy.size())), 0);
  EXPECT_EQ(copy, input);
}

// Encodes into a buffer with four marker bytes beyond the stated capacity. The raw return value
// goes to `result`, because a refusal and a row equal to its seed both give back an empty vector.
Bytes DeltaRow(const Bytes& row, const Bytes& seed, std::int32_t capacity, std::int32_t* result) {
  Bytes out(static_cast<std::size_t>(capacity) + 4, 0xEE);
  *result = EncodeDeltaRow(out.data(), row.data(), seed.data(),
                           static_cast<std::int32_t>(row.size()), capacity);
  // Nothing is written past the capacity.
  for (std::size_t i = static_cast<std::size_t>(capacity); i < out.size(); ++i) {
    EXPECT_EQ(out[i], 0xEE);
  }
  out.resize(*result < 0 ? 0 : static_cast<std::size_t>(*result));
  return out;
}

TEST(RowCompressionTest, DeltaRowForms) {
  const Bytes seed(400, 0x11);
  // Lays `bytes` over a copy of the seed. A byte of 0x11 equals the seed and so splits the change
  // in two, as the "two runs" case needs.
  const auto changed = [&](std::size_t at, Bytes bytes) {
    Bytes row = seed;
    std::copy(bytes.begin(), bytes.end(), row.begin() + static_cast<std::ptrdiff_t>(at));
    return row;
  };
  struct Case {
    const char* name;
    Bytes row;
    Bytes expected;
  };
  // The control byte holds the count minus one in its top three bits and the offset from the end
  // of the previous run in the low five. An offset field of 31 means further bytes are added, up
  // to and including the first that is not 255. So 40 is 31 + 9, 31 still needs a 0 byte, and 286
  // is 31 + 255 + 0. Runs over eight bytes continue under a new control byte with offset 0.
  const Case cases[] = {
      {"equal to the seed", seed, {}},
      {"one byte at 40", changed(40, {0xAA}), {0x1F, 9, 0xAA}},
      {"one byte at 30", changed(30, {0xAA}), {0x1E, 0xAA}},
      {"one byte at 31", changed(31, {0xAA}), {0x1F, 0, 0xAA}},
      {"ten bytes at 0", changed(0, Ramp(10, 1)), Concat({{0xE0}, Ramp(8, 1), {0x20, 9, 10}})},
      {"offset 286", changed(286, {0xAA, 0xBB}), {0x3F, 0xFF, 0x00, 0xAA, 0xBB}},
      {"two runs", changed(3, {1, 0x11, 2, 3}), {0x03, 1, 0x21, 2, 3}},
      {"sixteen at 2", changed(2, Ramp(16, 1)), Concat({{0xE2}, Ramp(8, 1), {0xE0}, Ramp(8, 9)})},
  };
  for (const Case& c : cases) {
    std::int32_t result = 0;
    EXPECT_EQ(DeltaRow(c.row, seed, 1000, &result), c.expected) << c.name;
    EXPECT_EQ(result, static_cast<std::int32_t>(c.expected.size())) << c.name;
    Bytes decoded = seed;
    EXPECT_TRUE(DecodeDeltaRow(
        std::string_view(reinterpret_cast<const char*>(c.expected.data()), c.expected.size()),
        decoded));
    EXPECT_EQ(decoded, c.row) << c.name;
  }
}

TEST(RowCompressionTest, DeltaRowCapacity) {
  const Bytes seed(16, 0);
  const Bytes row(16, 1);
  std::int32_t result = 0;
  // Below the minimum of n + n / 8 + 1.
  EXPECT_TRUE(DeltaRow(Bytes(16, 0), seed, 17, &result).empty());
  // The minimum for 16 bytes is 16 + 2 + 1 = 19, so 17 is refused even though a row equal to its
  // seed would need no bytes.
  EXPECT_EQ(result, -1);
  // At the minimum, a row differing in every byte needs 18 and finds 17.
  DeltaRow(row, seed, 19, &result);
  EXPECT_EQ(result, -1);
  // One more byte lets the row through: two control bytes, each followed by eight changed bytes,
  // make 18.
  DeltaRow(row, seed, 20, &result);
  EXPECT_EQ(result, 18);
}

TEST(RowCompressionTest, ByteBuffers) {
  std::uint8_t source[6] = {1, 2, 3, 4, 5, 6};
  std::uint8_t target[4] = {};
  // A length of -1 makes the buffer report its whole capacity as its length.
  ByteBuffer from(source, 6, -1);
  EXPECT_EQ(from.length(), 6);
  ByteBuffer to(target, 4, 0);
  // A buffer over borrowed memory cannot grow, so the copy is cut to its 4 bytes, and its own
  // length stays 0.
  to.Assign(from);
  EXPECT_EQ(Bytes(target, target + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(to.length(), 0);

  // A buffer whose length lies is not copied from.
  std::uint8_t untouched[4] = {9, 9, 9, 9};
  // Unlike -1, a length of -2 has no meaning, and the buffer counts as invalid.
  ByteBuffer lying(source, 6, -2);
  EXPECT_FALSE(lying.Valid());
  ByteBuffer(untouched, 4, 0).Assign(lying);
  EXPECT_EQ(Bytes(untouched, untouched + 4), (Bytes{9, 9, 9, 9}));

  ResetEnvironment();
  // Counted before the inner scope, so the check after it shows that both owned buffers, the
  // refused one included, leave no block behind.
  const size_t blocks = LiveHeapBlocks();
  {
    OwnedByteBuffer owned(2);
    EXPECT_TRUE(owned.Valid());
    owned.Assign(from);  // grows to 6
    EXPECT_EQ(owned.capacity(), 6);
    EXPECT_EQ(Bytes(owned.data(), owned.data() + 6), (Bytes{1, 2, 3, 4, 5, 6}));
    // The next allocation is refused, which the buffer reports through Valid() and a length of -1.
    CurrentEnvironment().heapFailAt = 1;
    OwnedByteBuffer refused(4);
    EXPECT_FALSE(refused.Valid());
    EXPECT_EQ(refused.length(), -1);
  }
  EXPECT_EQ(LiveHeapBlocks(), blocks);
}

// The encoders as plain byte-at-a-time scans: what the word-wide scans must give exactly.
Bytes PlainPackBits(const Bytes& in) {
  const auto n = static_cast<std::int32_t>(in.size());
  Bytes out;
  // Writes a range as literal chunks of at most 128, each led by its size minus one. An empty
  // range writes nothing, so callers need not test for it.
  const auto literals = [&](std::int32_t from, std::int32_t to) {
    for (; from < to; from += 128) {
      const std::int32_t chunk = std::min(128, to - from);
      out.push_back(static_cast<std::uint8_t>(chunk - 1));
      out.insert(out.end(), in.begin() + from, in.begin() + from + chunk);
    }
  };
  // Up to four bytes go out as literals without a search for runs, even when they are all equal.
  if (n <= 4) {
    literals(0, n);
    return out;
  }
  const std::int32_t last = n - 1;
  const auto at = [&](std::int32_t i) {
    // The last byte reads as the complement of the one before it, so a run always stops there
    // without a bounds check. The real value is looked at once the run has ended.
    return i == last ? static_cast<std::uint8_t>(~in[last - 1]) : in[i];
  };
  // `literalStart` is the first byte not yet written, and `base` the end of the last run examined,
  // behind which a new run may not reach.
  std::int32_t literalStart = 0, base = 0;
  for (std::int32_t pair = 2; pair + 1 < n;) {
    if (at(pair) != at(pair + 1)) {
      // Looking at every third pair is enough: four equal bytes contain three successive pairs,
      // and one of them is always examined. For the same reason a run starts at most two bytes
      // before the pair that reveals it.
      pair += 3;
      continue;
    }
    const std::uint8_t value = in[pair];
    std::int32_t start = pair, end = pair + 2;
    while (start > base && start > pair - 2 && at(start - 1) == value) --start;
    while (end < n && at(end) == value) ++end;
    // The run stopped at the guard, so it takes in the last byte if the true value matches. Five
    // equal bytes first end at 4 and then become a full run of 5.
    if (end == last && in[last] == value) end = n;
    // A shorter run is not written here. `literalStart` stays where it was, so its bytes go out
    // with the next literals.
    if (end - start >= 4) {
      literals(literalStart, start);
      std::int32_t count = end - start;
      for (; count > 128; count -= 128) out.insert(out.end(), {0x81, value});
      // As a byte, 1 - count equals 257 - count. The loop leaves 1 to 128 copies, and a single one
      // gives 0, which is the control byte of one literal; that is how a run of 129 ends.
      out.insert(out.end(), {static_cast<std::uint8_t>(1 - count), value});
      literalStart = end;
    }
    base = end;
    pair = base + 2;
  }
  literals(literalStart, n);
  return out;
}

// Writes one group for each stretch that differs from the seed. Offsets count from the end of the
// previous stretch, where the decoder's position stands, and a row equal to its seed gives no
// bytes at all.
Bytes PlainDeltaRow(const Bytes& row, const Bytes& seed) {
  Bytes out;
  std::size_t previousEnd = 0;
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == seed[i]) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < row.size() && row[i] != seed[i]) ++i;
    std::size_t offset = start - previousEnd, count = i - start;
    const std::size_t first = std::min<std::size_t>(count, 8);
    out.push_back(static_cast<std::uint8_t>((first - 1) * 32 + std::min<std::size_t>(offset, 31)));
    if (offset >= 31) {
      // The loop also takes an exact 255, so the closing byte is always below 255, and is written
      // even when it is 0. Without it the decoder would read data as more offset.
      for (offset -= 31; offset >= 255; offset -= 255) out.push_back(0xFF);
      out.push_back(static_cast<std::uint8_t>(offset));
    }
    for (std::size_t k = 0; k < count; ++k) {
      if (k > 0 && k % 8 == 0) {
        // A continued stretch follows directly on the last eight bytes, so its offset is 0 and
        // only the count is set: ten bytes leave two, giving 0x20.
        out.push_back(static_cast<std::uint8_t>((std::min<std::size_t>(count - k, 8) - 1) * 32));
      }
      out.push_back(row[start + k]);
    }
    previousEnd = i;
  }
  return out;
}

// Rows of every length around the widths the scans take at once, with runs and changes that
// start and end on every side of a word.
TEST(RowCompressionTest, EncodersMatchThePlainScans) {
  std::mt19937 random(11);
  // Every length up to 80 is tried, then every seventh, each with five kinds of content.
  for (std::int32_t n = 1; n < 300; n += (n < 80 ? 1 : 7)) {
    for (int kind = 0; kind < 5; ++kind) {
      Bytes seed(static_cast<std::size_t>(n)), row(static_cast<std::size_t>(n));
      for (std::int32_t i = 0; i < n; ++i) {
        const auto r = static_cast<std::uint8_t>(random());
        seed[i] = kind == 3 ? 0x55 : (r % 3 == 0 ? 0 : r);
        // Noise; short runs; long runs broken now and then; rows close to the seed.
        row[i] = kind == 0   ? static_cast<std::uint8_t>(random())
                 : kind == 1 ? static_cast<std::uint8_t>(random() % 2)
                 : kind == 2 ? (random() % 40 == 0 ? r : 0xFF)
                             : (random() % (kind == 3 ? 50 : 4) == 0 ? r : seed[i]);
      }
      SCOPED_TRACE("length " + std::to_string(n) + ", kind " + std::to_string(kind));
      EXPECT_EQ(PackBits(row), PlainPackBits(row));
      std::int32_t result = 0;
      const Bytes delta = DeltaRow(row, seed, 2 * n + 16, &result);
      const Bytes plainDelta = PlainDeltaRow(row, seed);
      EXPECT_EQ(delta, plainDelta);

      // The chooser, after the seed row: delta below both others, else PackBits below the
      // row, else the row itself.
      CompressionRecord record;
      ASSERT_TRUE(record.Setup(n));
      // The first row goes in only to become the seed, so the second is weighed against the same
      // bytes PlainDeltaRow was given.
      ASSERT_TRUE(CompressRow(seed.data(), n, record));
      ASSERT_TRUE(CompressRow(row.data(), n, record));
      const Bytes packed = PlainPackBits(row);
      // The comparisons are strict: on a tie PackBits wins over delta, and the plain row wins over
      // both.
      const Bytes& expected = plainDelta.size() < row.size() && plainDelta.size() < packed.size()
                                  ? plainDelta
                              : packed.size() < row.size() ? packed
                                                           : row;
      EXPECT_EQ(Bytes(record.output(), record.output() + record.length()), expected);
    }
  }
}

class CompressRowTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    PublishAndEnable();
    device_->spool().Clear();
  }
};

TEST_F(CompressRowTest, ChoosesTheShortestAndSendsTheMethodOnAChange) {
  CompressionRecord record;
  ASSERT_TRUE(record.Setup(8));
  struct Step {
    Bytes row;
    std::int32_t method;
    std::string sent;
  };
  // One record runs through all steps, so each result depends on the row before. A record fresh
  // from Setup stands at method 0, and the first row sends no method command. The repeated ramp is
  // an empty delta, and eight fives pack into 2 bytes. Changing only the last byte gives offset 7
  // and one byte, and the final ramp would take 9 bytes in either encoding against 8 plain.
  const Step steps[] = {
      {Ramp(8), 0, "\x1b*b8W\x00\x01\x02\x03\x04\x05\x06\x07"s},
      {Ramp(8), 3, "\x1b*b3M\x1b*b0W"},
      {Repeat(8, 5), 2, "\x1b*b2M\x1b*b2W\xf9\x05"},
      {Concat({Repeat(7, 5), {1}}), 3, "\x1b*b3M\x1b*b2W\x07\x01"},
      {Ramp(8, 100), 0, "\x1b*b0M\x1b*b8Wdefghijk"},
  };
  for (const Step& step : steps) {
    device_->spool().Clear();
    ASSERT_TRUE(CompressRow(step.row.data(), 8, record));
    EXPECT_EQ(record.method(), step.method);
    EXPECT_TRUE(SendCompressedRow(devobj(), record));
    EXPECT_EQ(Spool(), step.sent) << step.method;
  }
  // A row longer than the record was set up for is refused, not written past its buffers.
  const Bytes longer(9, 1);
  EXPECT_FALSE(CompressRow(longer.data(), 9, record));
}

// Random and structured rows through the chooser decode back to exactly what was compressed.
TEST_F(CompressRowTest, RowsRoundTrip) {
  std::mt19937 random(7);
  const std::int32_t n = 300;
  std::vector<Bytes> rows;
  // Four kinds take turns: noise, bands 37 bytes wide, the previous row with one byte changed, and
  // an exact repeat. The first row is noise, so the later kinds always have a row to copy.
  for (int k = 0; k < 40; ++k) {
    Bytes row(n);
    const int kind = k % 4;
    for (std::int32_t i = 0; i < n; ++i) {
      const auto noise = static_cast<std::uint8_t>(random());
      row[static_cast<std::size_t>(i)] = kind == 0   ? noise
                                         : kind == 1 ? static_cast<std::uint8_t>(i / 37 * 40)
                                                     : 0;
    }
    if (kind == 2 && !rows.empty()) {
      row = rows.back();
      // The XOR mask is not zero, so the chosen byte always changes.
      row[static_cast<std::size_t>(random() % n)] ^= 0x5A;
    }
    if (kind == 3) row = rows.back();
    rows.push_back(row);
  }
  CompressionRecord record;
  ASSERT_TRUE(record.Setup(n));
  // 100 pixels of 24 bits are 300 bytes, which makes the decoder's row length equal to n. The
  // block must be opened before any row, since the decoder reports a row outside a block as an
  // error.
  std::string stream = "\x1b*r100s40T\x1b*r1A";
  for (const Bytes& row : rows) {
    device_->spool().Clear();
    ASSERT_TRUE(CompressRow(row.data(), n, record));
    ASSERT_TRUE(SendCompressedRow(devobj(), record));
    // Rows are collected in the order they were compressed, as delta rows only decode against the
    // row before them.
    stream += Spool();
  }
  stream += "\x1b*rC";
  std::string error;
  const auto blocks = DecodeRaster(stream, 24, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].rows, rows);
}

}  // namespace
}  // namespace vq::test
