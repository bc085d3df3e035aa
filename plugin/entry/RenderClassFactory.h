// The class factory of the plug-in object.
#pragma once

#include "com/unknown.h"

namespace vq {

class RenderClassFactory final : public IClassFactory {
 public:
  RenderClassFactory() = default;
  RenderClassFactory(const RenderClassFactory&) = delete;
  RenderClassFactory& operator=(const RenderClassFactory&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG AddRef() noexcept override;
  ULONG Release() noexcept override;
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override;
  HRESULT LockServer(BOOL lock) noexcept override;

 private:
  // Private so that outside code can neither delete the factory nor place it on the stack; Release
  // destroys it.
  ~RenderClassFactory() = default;

  // Starts at 1 for whoever creates the factory, who must balance it with one Release.
  LONG volatile referenceCount_ = 1;
};

}  // namespace vq
