// The scope every top-level call of the host opens for its length.
#pragma once

#include "win32/types.h"

namespace vq {

// Records the user's interface language for the localised-string loader, which may run
// anywhere below the call, and holds the string library for the length of the call: the loader
// loads it on first use and the scope frees it when it closes.
class CallScope {
 public:
  CallScope() noexcept;
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  // The string library loaded in this scope, or null.
  HMODULE stringLibrary() const noexcept { return stringLibrary_; }
  // Hands a loaded string library (one reference on it) to the scope, which frees it when it
  // closes. While the scope holds one already, the reference given is dropped at once.
  void AdoptStringLibrary(HMODULE library) noexcept;

 private:
  HMODULE stringLibrary_ = nullptr;
};

// The language the most recent CallScope recorded (0 before the first one), or the fallback the
// string loader chose since.
LANGID CallScopeUiLanguage() noexcept;
// The string loader's fallback: replaces the recorded language until the next scope opens.
void SetCallScopeUiLanguage(LANGID language) noexcept;

}  // namespace vq
