// The page's pool of values by their contents: an equal value made again takes the first's
// buffer while that one is alive, and a value gone is never handed out again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "DeviceSupport.h"

namespace vq::input::device {
namespace {

using Bytes = std::vector<std::uint8_t>;
using SharedBytes = host::SharedVector<std::uint8_t>;

TEST(SameValues, AnEqualValueTakesTheFirstsBufferWhileItIsAlive) {
  SameValues<Bytes> pool;
  SharedBytes first(Bytes{1, 2, 3});
  EXPECT_TRUE(pool.Share(first));
  EXPECT_FALSE(pool.Share(first));  // already its own kind's first

  SharedBytes equal(Bytes{1, 2, 3});
  EXPECT_FALSE(pool.Share(equal));
  EXPECT_TRUE(equal.SharesWith(first));

  SharedBytes other(Bytes{1, 2, 4});
  EXPECT_TRUE(pool.Share(other));
  EXPECT_FALSE(other.SharesWith(first));

  SharedBytes blank;
  EXPECT_FALSE(pool.Share(blank));
  EXPECT_EQ(blank.Owner(), nullptr);

  // Once no one holds the first, an equal value is a first again, with its own buffer.
  first = SharedBytes();
  equal = SharedBytes();
  SharedBytes again(Bytes{1, 2, 3});
  const void* own = again.Owner().get();
  EXPECT_TRUE(pool.Share(again));
  EXPECT_EQ(again.Owner().get(), own);
}

TEST(SameValues, PathsAreEqualByTheirRecords) {
  const auto path = [](FLONG flags, FIX x) {
    PathSpec spec;
    spec.records.push_back({flags, {{0, 0}, {x, 16}}});
    return host::Shared<PathSpec>(spec);
  };
  SameValues<PathSpec> pool;
  host::Shared<PathSpec> first = path(PD_BEGINSUBPATH | PD_ENDSUBPATH, 16);
  EXPECT_TRUE(pool.Share(first));
  struct Case {
    const char* name;
    host::Shared<PathSpec> path;
    bool shared;
  };
  Case cases[] = {
      {"the same records", path(PD_BEGINSUBPATH | PD_ENDSUBPATH, 16), true},
      {"another flag", path(PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, 16), false},
      {"another point", path(PD_BEGINSUBPATH | PD_ENDSUBPATH, 32), false},
  };
  for (Case& c : cases) {
    pool.Share(c.path);
    EXPECT_EQ(c.path.SharesWith(first), c.shared) << c.name;
  }
}

}  // namespace
}  // namespace vq::input::device
