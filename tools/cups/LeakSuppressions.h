// Leaks that belong to libcups: cupsMarkOptions builds a cache of the PPD's IPP mapping that
// ppdClose frees only in part (libcups 2.4). Under LeakSanitizer they would fail every run of
// the filter, so the sanitizer is told they are the library's. Included by exactly one file of
// each program that marks options on a PPD.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
  return "leak:_ppdCacheCreateWithPPD\nleak:cupsAddOption\n";
}
