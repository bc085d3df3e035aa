// The scope every top-level call of the host opens for its length.
#pragma once

#include "win32/types.h"

namespace vq {

// Records the user's interface language for the localised-string loader, which may run
// anywhere below the call. Closing the scope has no other effect.
class CallScope {
 public:
  CallScope() noexcept;
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

// The language the most recent CallScope recorded (0 before the first one).
LANGID CallScopeUiLanguage() noexcept;

}  // namespace vq
