// Shared values: copies share one value, and a change reaches only the holder that makes it.
#include "shared.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drawspec.h"

namespace vq::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each case starts from two holders of {1, 2, 3} and changes one; writing 9 through data()[1] must
// leave {1, 9, 3} in the copy and {1, 2, 3} in the original.
TEST(Shared, ACopySharesTheValueUntilOneOfThemChangesIt) {
  struct Case {
    const char* name;
    std::function<void(SharedVector<std::uint8_t>&)> change;
    Bytes changed;
  };
  // The range case reads from the very holder it assigns to: from begin() + 1, {1, 2, 3} must
  // become {2, 3}.
  const Case cases[] = {
      {"written through data()", [](auto& v) { v.data()[1] = 9; }, {1, 9, 3}},
      {"edited", [](auto& v) { v.Edit().push_back(4); }, {1, 2, 3, 4}},
      {"assigned a count", [](auto& v) { v.assign(2, 7); }, {7, 7}},
      {"assigned a range", [](auto& v) { v.assign(v.begin() + 1, v.end()); }, {2, 3}},
      {"given a vector", [](auto& v) { v = Bytes{5}; }, {5}},
  };
  for (const Case& c : cases) {
    const SharedVector<std::uint8_t> original(Bytes{1, 2, 3});
    SharedVector<std::uint8_t> copy = original;
    EXPECT_TRUE(copy.SharesWith(original)) << c.name;
    // as_const picks the reading data(); the writing one would separate the copy before the
    // addresses are compared.
    EXPECT_EQ(std::as_const(copy).data(), original.data()) << c.name;
    c.change(copy);
    EXPECT_EQ(copy.get(), c.changed) << c.name;
    EXPECT_EQ(original.get(), (Bytes{1, 2, 3})) << c.name;
    EXPECT_FALSE(copy.SharesWith(original)) << c.name;
  }
}

TEST(Shared, AValueHeldOnceIsChangedInPlace) {
  SharedVector<std::uint8_t> only(Bytes{1, 2, 3});
  // The address is taken through the const overload and compared after both writes. They overwrite
  // elements without growing the vector, so a different address would mean the value had been
  // copied.
  const std::uint8_t* before = std::as_const(only).data();
  only.data()[0] = 8;
  only.Edit()[2] = 9;
  EXPECT_EQ(std::as_const(only).data(), before);
  EXPECT_EQ(only.get(), (Bytes{8, 2, 9}));
}

TEST(Shared, AnEmptyHolderReadsAsTheEmptyValue) {
  const SharedVector<RECTL> none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(none.Owner(), nullptr);
  const Shared<PathSpec> path;
  EXPECT_TRUE(path->records.empty());
  Shared<PathSpec> edited;
  // Edit() has to create a value here, as the holder starts with none; from then on Owner() is not
  // null.
  edited.Edit().records.emplace_back();
  EXPECT_EQ(edited->records.size(), 1u);
  EXPECT_NE(edited.Owner(), nullptr);
}

// The draw calls copy an image's bits and a clip's region by reference.
TEST(Shared, CopiedCallsShareTheirImagesAndClips) {
  DrawCall call;
  call.kind = DrawCall::Kind::CopyBits;
  call.source.emplace();
  call.source->bits = Bytes(3000, 0xAB);
  call.clip.kind = ClipSpec::Kind::Region;
  call.clip.rects = std::vector<RECTL>{{0, 0, 4, 4}, {8, 0, 12, 4}};
  const DrawCall copy = call;
  EXPECT_TRUE(copy.source->bits.SharesWith(call.source->bits));
  EXPECT_TRUE(copy.clip.rects.SharesWith(call.clip.rects));
  // Here the original is edited rather than the copy, so sharing must protect both directions: the
  // copy's left stays 0.
  call.clip.rects.Edit()[0].left = 1;
  EXPECT_EQ(copy.clip.rects[0].left, 0);
  EXPECT_EQ(call.clip.rects[0].left, 1);
}

}  // namespace
}  // namespace vq::host
