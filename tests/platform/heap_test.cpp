// The local heap: zero-filled blocks, the live-block count, refused frees and the injected
// allocation failure.
#include "win32/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "environment.h"
#include "win32/errors.h"

namespace {

// Tests LocalAlloc and LocalFree together with the counters kept for them. The fixture resets the
// environment and then notes how many blocks are live, and TearDown expects the same number, so a
// test has to free what it allocates. The reset also lets tests compare heapAllocations with
// totals counted from zero.
class HeapTest : public testing::Test {
 protected:
  void SetUp() override {
    vq::ResetEnvironment();
    liveAtStart_ = vq::LiveHeapBlocks();
  }
  void TearDown() override { EXPECT_EQ(vq::LiveHeapBlocks(), liveAtStart_); }

 private:
  size_t liveAtStart_ = 0;
};

TEST_F(HeapTest, ZeroInitBlocksComeZeroFilled) {
  // Dirty a block of the same size first, so that a reused block would show its old bytes.
  void* dirty = LocalAlloc(LMEM_FIXED, 4096);
  ASSERT_NE(dirty, nullptr);
  std::memset(dirty, 0xAB, 4096);
  ASSERT_EQ(LocalFree(dirty), nullptr);

  auto* block = static_cast<std::uint8_t*>(LocalAlloc(LPTR, 4096));
  ASSERT_NE(block, nullptr);
  // ASSERT stops at the first wrong byte rather than reporting up to 4096 of them.
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << "at " << i;
  EXPECT_EQ(LocalFree(block), nullptr);
}

TEST_F(HeapTest, LiveCountFollowsAllocAndFree) {
  const size_t before = vq::LiveHeapBlocks();
  void* a = LocalAlloc(LPTR, 16);
  void* b = LocalAlloc(LPTR, 0);  // still a block of its own
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(vq::LiveHeapBlocks(), before + 2);
  EXPECT_EQ(LocalFree(a), nullptr);
  EXPECT_EQ(LocalFree(b), nullptr);
  EXPECT_EQ(vq::LiveHeapBlocks(), before);
  // Null is accepted and gives the same result as a successful free.
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST_F(HeapTest, FreeingTwiceOrAForeignBlockIsRefused) {
  void* block = LocalAlloc(LPTR, 8);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(LocalFree(block), nullptr);
  SetLastError(0);
  // LocalFree returns null on success and hands the block back on failure.
  EXPECT_EQ(LocalFree(block), block);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  int notFromTheHeap = 0;
  EXPECT_EQ(LocalFree(&notFromTheHeap), &notFromTheHeap);
}

TEST_F(HeapTest, FailureCountdownRefusesExactlyTheNthAllocation) {
  vq::Environment& machine = vq::CurrentEnvironment();
  // Counts down with the allocations: the third brings it to 0 and fails, and at 0 it is no longer
  // armed, so the fourth succeeds.
  machine.heapFailAt = 3;
  void* first = LocalAlloc(LPTR, 8);
  void* second = LocalAlloc(LPTR, 8);
  SetLastError(0);
  void* third = LocalAlloc(LPTR, 8);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  void* fourth = LocalAlloc(LPTR, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  EXPECT_EQ(machine.heapFailAt, 0u);
  // The refused request counts too.
  EXPECT_EQ(machine.heapAllocations, 4u);
  for (void* block : {first, second, fourth}) LocalFree(block);
}

TEST_F(HeapTest, ImpossibleRequestsAreRefused) {
  SetLastError(0);
  EXPECT_EQ(LocalAlloc(LPTR, SIZE_MAX), nullptr);  // a size computation that wrapped
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(LocalAlloc(0x0002 /* movable */, 8), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Both refused requests are counted, though neither made a block.
  EXPECT_EQ(vq::CurrentEnvironment().heapAllocations, 2u);
}

}  // namespace
