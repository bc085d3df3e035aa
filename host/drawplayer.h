// Plays one drawing call of a page: builds the engine objects the call carries (paths, clips,
// brushes, bitmaps, translations, transforms, line attributes), hands them to the plug-in's
// hook for the call or to the host's own implementation, and frees them afterwards.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "drawspec.h"
#include "gdi/textobjects.h"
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

// The part of the surface a call may draw on: the whole surface, or on a banded page the band
// being drawn. `name` says which in the trace ("page", "band").
struct DrawArea {
  RECTL rect{};
  const char* name = "page";
};

class DrawPlayer {
 public:
  // `plugin` answers TextOutAsBitmap; the surface is the device's.
  DrawPlayer(SURFOBJ* surface, DrawArea area, SIZEL resolution, HookFinder hooks,
             IPrintOemUni* plugin, Trace& trace)
      : surface_(surface),
        area_(area),
        resolution_(resolution),
        hooks_(std::move(hooks)),
        plugin_(plugin),
        trace_(trace) {}

  // Plays the call and traces "<Call> result N". As the graphics engine does, the call reaches
  // its hook clipped to the area: its clip object is the call's clip cut to the area (a trivial
  // clip stays trivial while the call lies inside), an unscaled transfer's target is cut to the
  // area and a scaled one's to the surface, with the source moved to match; a call of which
  // nothing lies in the area is not made (traced "<Call> not made: ..."). Throws
  // DrawCallError when the engine refuses an object the call needs.
  void Play(const DrawCall& call);

  // The trace name of a call kind ("FillPath", ...).
  static const char* Name(DrawCall::Kind kind);

 private:
  class CallObjects;
  struct Placement;
  // The hook's result; nullopt when nothing of the call lies in the area.
  std::optional<BOOL> Dispatch(const DrawCall& call);
  std::optional<Placement> Place(const DrawCall& call) const;
  std::unique_ptr<TextObjects> MakeText(const DrawCall& call) const;
  BOOL PlayText(const DrawCall& call, const Placement& placed, CallObjects& objects, CLIPOBJ* clip);
  // The plug-in's hook of the call (or the host's own), or only the host's own while the host
  // draws a call the plug-in refused.
  template <typename F>
  F Hook(ULONG index) const {
    return reinterpret_cast<F>(hostOnly_ ? HostFunctionOf(index) : hooks_(index));
  }
  static PFN HostFunctionOf(ULONG index);
  static ULONG HookIndex(DrawCall::Kind kind);

  SURFOBJ* surface_;
  DrawArea area_;
  SIZEL resolution_;
  HookFinder hooks_;
  IPrintOemUni* plugin_;
  Trace& trace_;
  bool hostOnly_ = false;
};

}  // namespace vq::host
