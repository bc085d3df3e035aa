#include "core/CallScope.h"

#include <atomic>

#include "win32/modules.h"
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

CallScope::~CallScope() {
  if (stringLibrary_ != nullptr) FreeLibrary(stringLibrary_);
}

void CallScope::AdoptStringLibrary(HMODULE library) noexcept {
  if (library == nullptr) return;
  // The caller's reference is the scope's to drop either way.
  if (stringLibrary_ != nullptr) {
    FreeLibrary(library);
    return;
  }
  stringLibrary_ = library;
}

LANGID CallScopeUiLanguage() noexcept { return uiLanguage.load(std::memory_order_relaxed); }

void SetCallScopeUiLanguage(LANGID language) noexcept {
  uiLanguage.store(language, std::memory_order_relaxed);
}

}  // namespace vq
