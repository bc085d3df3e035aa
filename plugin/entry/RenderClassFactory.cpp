/*
 * Creates RenderPlugin objects for COM callers and moves the shared serverLockCount up or down on
 * request. The factory deletes itself when its last reference goes, so it has to live on the heap.
 */
#include "entry/RenderClassFactory.h"

#include <new>

#include "entry/ComServer.h"
#include "entry/RenderPlugin.h"
#include "win32/interlocked.h"

namespace vq {

HRESULT RenderClassFactory::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG RenderClassFactory::AddRef() noexcept {
  return static_cast<ULONG>(InterlockedIncrement(&referenceCount_));
}

ULONG RenderClassFactory::Release() noexcept {
  const LONG left = InterlockedDecrement(&referenceCount_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT RenderClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* plugin = new (std::nothrow) RenderPlugin();
  if (plugin == nullptr) return E_OUTOFMEMORY;
  // The new object starts with one reference. A successful query raises it to 2 and the release
  // below leaves the caller's 1; a refused riid leaves it at 1, so the release reaches 0 and
  // deletes the object.
  const HRESULT hr = plugin->QueryInterface(riid, ppv);
  plugin->Release();
  return hr;
}

HRESULT RenderClassFactory::LockServer(BOOL lock) noexcept {
  if (lock != FALSE) {
    InterlockedIncrement(&serverLockCount);
  } else {
    InterlockedDecrement(&serverLockCount);
  }
  return S_OK;
}

}  // namespace vq
