/*
 * Provides the print-path entry point as a no-op ignoring its argument.
 */
#include "jobcontrol/PrintPath.h"

namespace vq {

void ClassifyPrintPath(PDEVOBJ) noexcept {}

}  // namespace vq
