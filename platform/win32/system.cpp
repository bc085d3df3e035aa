// Locale answers come from the simulated machine, never from the real one.
#include "win32/system.h"

#include "environment.h"

VQ_EXPORT LANGID GetUserDefaultUILanguage() { return vq::CurrentEnvironment().system.uiLanguage; }

VQ_EXPORT LANGID GetUserDefaultLangID() { return vq::CurrentEnvironment().system.langId; }
