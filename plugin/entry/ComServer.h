// The in-process server: its two exports and the process-wide counts that decide whether
// the module may be unloaded.
#pragma once

#include "com/unknown.h"

namespace vq {

// Raised and lowered by IClassFactory::LockServer.
extern LONG volatile serverLockCount;
// The RenderPlugin objects alive.
extern LONG volatile liveObjectCount;

}  // namespace vq

extern "C" {
VQ_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
VQ_EXPORT HRESULT DllCanUnloadNow();
}
