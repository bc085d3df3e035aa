// Plays one drawing call of a page: builds the engine objects the call carries (paths, clips,
// brushes, bitmaps, translations, transforms, line attributes), hands them to the plug-in's
// hook for the call or to the host's own implementation, and frees them afterwards.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "drawspec.h"
#include "trace.h"
#include "unidrv/printoem.h"

namespace vq::host {

// The function the call goes to: the plug-in's hook of a function index, or the host's own.
using HookFinder = std::function<PFN(ULONG index)>;

// A call the host cannot make (its objects cannot be built).
class DrawCallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DrawPlayer {
 public:
  // `plugin` answers TextOutAsBitmap; the surface is the device's.
  DrawPlayer(SURFOBJ* surface, SIZEL resolution, HookFinder hooks, IPrintOemUni* plugin,
             Trace& trace)
      : surface_(surface),
        resolution_(resolution),
        hooks_(std::move(hooks)),
        plugin_(plugin),
        trace_(trace) {}

  // Plays the call and traces "<Call> result N". Throws DrawCallError when the engine refuses
  // an object the call needs.
  void Play(const DrawCall& call);

  // The trace name of a call kind ("FillPath", ...).
  static const char* Name(DrawCall::Kind kind);

 private:
  class CallObjects;
  BOOL Dispatch(const DrawCall& call);
  BOOL PlayText(const DrawCall& call, CallObjects& objects, CLIPOBJ* clip);
  // The plug-in's hook of the call (or the host's own), or only the host's own while the host
  // draws a call the plug-in refused.
  template <typename F>
  F Hook(ULONG index) const {
    return reinterpret_cast<F>(hostOnly_ ? HostFunctionOf(index) : hooks_(index));
  }
  static PFN HostFunctionOf(ULONG index);
  static ULONG HookIndex(DrawCall::Kind kind);

  SURFOBJ* surface_;
  SIZEL resolution_;
  HookFinder hooks_;
  IPrintOemUni* plugin_;
  Trace& trace_;
  bool hostOnly_ = false;
};

}  // namespace vq::host
