#include "entry/ComServer.h"

#include <new>

#include "core/PluginIdentity.h"
#include "entry/RenderClassFactory.h"

namespace vq {

LONG volatile serverLockCount = 0;
LONG volatile liveObjectCount = 0;

}  // namespace vq

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!IsEqualGUID(clsid, vq::kRenderPluginClassId)) return CLASS_E_CLASSNOTAVAILABLE;
  if (ppv == nullptr) return E_POINTER;
  auto* factory = new (std::nothrow) vq::RenderClassFactory();
  if (factory == nullptr) {
    *ppv = nullptr;
    return E_OUTOFMEMORY;
  }
  // The caller's reference comes from QueryInterface; an interface the factory does not
  // have leaves no factory behind.
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

extern "C" HRESULT DllCanUnloadNow() {
  // Both counts change from any thread; read them as the interlocked operations write them.
  const LONG objects = __atomic_load_n(&vq::liveObjectCount, __ATOMIC_SEQ_CST);
  const LONG locks = __atomic_load_n(&vq::serverLockCount, __ATOMIC_SEQ_CST);
  return objects == 0 && locks == 0 ? S_OK : S_FALSE;
}
