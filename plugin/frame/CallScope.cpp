#include "frame/CallScope.h"

#include <atomic>

#include "win32/system.h"

namespace vq {
namespace {

// Process-wide: every call writes the same value for a given user, from whichever thread
// the host calls on.
std::atomic<LANGID> uiLanguage{0};

}  // namespace

CallScope::CallScope() noexcept {
  uiLanguage.store(GetUserDefaultUILanguage(), std::memory_order_relaxed);
}

LANGID CallScopeUiLanguage() noexcept { return uiLanguage.load(std::memory_order_relaxed); }

}  // namespace vq
