// Atomic counters as the platform offers them: each returns the new value.
#pragma once

#include "win32/types.h"

VQ_EXPORT LONG InterlockedIncrement(LONG volatile* value);
VQ_EXPORT LONG InterlockedDecrement(LONG volatile* value);
VQ_EXPORT LONG InterlockedExchange(LONG volatile* target, LONG value);
