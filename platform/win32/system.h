// System information of the simulated machine.
#pragma once

#include "win32/types.h"

VQ_EXPORT LANGID GetUserDefaultUILanguage();
VQ_EXPORT LANGID GetUserDefaultLangID();
