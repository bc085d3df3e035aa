#include "jobcontrol/JobLevelCommands.h"

namespace vq {

void WriteManualDuplex(PDEVOBJ) noexcept {}

void WriteContentOrientation(PDEVOBJ) noexcept {}

void WriteMultiPage(PDEVOBJ) noexcept {}

void WriteMediaWidthSensor(PDEVOBJ) noexcept {}

}  // namespace vq
