// Per-thread last error, the atomic counters and the machine's language answers.
#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

#include "environment.h"
#include "win32/errors.h"
#include "win32/interlocked.h"
#include "win32/system.h"

namespace {

// Checks three separate services: the last error kept for each thread, the interlocked counter
// calls, and the language answers taken from the current environment. The tests with threads join
// them before reading what they left behind. The language test changes the environment and resets
// it at its end.
TEST(PlatformLastError, BelongsToEachThread) {
  SetLastError(ERROR_INVALID_DATA);
  // Starts at 99 so that the ERROR_SUCCESS expected below can only come from the new thread's own
  // read.
  DWORD seenByOther = 99, afterSetByOther = 0;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_INVALID_PARAMETER);
    afterSetByOther = GetLastError();
  });
  other.join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(afterSetByOther, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST(PlatformInterlocked, AnswersNewValuesAndOldOnExchange) {
  LONG volatile counter = 5;
  EXPECT_EQ(InterlockedIncrement(&counter), 6);
  EXPECT_EQ(InterlockedDecrement(&counter), 5);
  EXPECT_EQ(InterlockedExchange(&counter, 42), 5);
  EXPECT_EQ(counter, 42);
  counter = std::numeric_limits<LONG>::max();
  EXPECT_EQ(InterlockedIncrement(&counter),
            std::numeric_limits<LONG>::min());  // wraps, as the platform's counters do
  EXPECT_EQ(InterlockedDecrement(&counter), std::numeric_limits<LONG>::max());
}

TEST(PlatformInterlocked, NoIncrementIsLostBetweenThreads) {
  LONG volatile counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        // Two steps up and one down make a net gain of one per pass, so four threads of 20000
        // passes must end at exactly 80000. A single lost update would shift the total.
        InterlockedIncrement(&counter);
        InterlockedIncrement(&counter);
        InterlockedDecrement(&counter);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 4 * 20000);
}

TEST(PlatformSystem, LanguagesComeFromTheMachine) {
  vq::Environment machine = vq::Environment::Default();
  machine.system.uiLanguage = 1031;
  machine.system.langId = 1036;
  vq::ResetEnvironment(machine);
  EXPECT_EQ(GetUserDefaultUILanguage(), 1031);
  EXPECT_EQ(GetUserDefaultLangID(), 1036);
  vq::ResetEnvironment();
  EXPECT_EQ(GetUserDefaultUILanguage(), 1033);
}

}  // namespace
