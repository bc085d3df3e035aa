#include "jobcontrol/StorageNames.h"

namespace vq {

bool PrepareStorageNames(PDEVOBJ devobj, RenderPdev*, const WCHAR*) noexcept {
  return devobj != nullptr && devobj->pOEMDM != nullptr;
}

void WriteUserAndJobNames(PDEVOBJ) noexcept {}

}  // namespace vq
