// The drawing and page functions the plug-in hooks, in the order it hands them to the host.
// The host's own implementations are kept in the PDEV in the same order.
#pragma once

#include <cstddef>

namespace vq {

enum HookPosition : size_t {
  kHookRealizeBrush,
  kHookDitherColor,
  kHookCopyBits,
  kHookBitBlt,
  kHookStretchBlt,
  kHookStretchBltROP,
  kHookPlgBlt,
  kHookTransparentBlt,
  kHookAlphaBlend,
  kHookGradientFill,
  kHookTextOut,
  kHookStrokePath,
  kHookFillPath,
  kHookStrokeAndFillPath,
  kHookPaint,
  kHookLineTo,
  kHookStartPage,
  kHookSendPage,
  kHookEscape,
  kHookStartDoc,
  kHookEndDoc,
  kHookNextBand,
  kHookStartBanding,
  kHookCount
};
static_assert(kHookCount == 23);

}  // namespace vq
