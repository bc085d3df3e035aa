// Hands a hooked call back to the host's own implementation of it.
#pragma once

#include "core/HookPosition.h"
#include "core/RenderPdev.h"

namespace vq {

// Calls the host's function kept at `position` of the PDEV's hostHooks with the hook's own
// arguments. Without a PDEV, or where the host offered no function, the call answers
// `unavailable`, which lets GDI render the call another way.
template <HookPosition position, typename FnPtr, typename Result, typename... Args>
Result PassToHost(const DEVOBJ* devobj, Result unavailable, Args... args) noexcept {
  const RenderPdev* pdev = PdevOf(devobj);
  if (pdev == nullptr || pdev->hostHooks[position] == nullptr) return unavailable;
  const auto host = reinterpret_cast<FnPtr>(pdev->hostHooks[position]);
  return host(args...);
}

}  // namespace vq
