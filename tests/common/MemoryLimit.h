// Work that must stay within a memory bound, run in a child process whose address space may
// grow by only so much: a regression ends the child (an allocation fails) instead of the
// machine swapping.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <new>
#include <string>

namespace vq::test {

inline constexpr size_t kGigabyte = size_t{1} << 30;

// The child's exit status: what `body` returned, kOutOfMemory when an allocation failed,
// kThrew for another exception, -1 when the child was killed (a sanitizer's out-of-memory
// report among others).
inline constexpr int kOutOfMemory = 101;
inline constexpr int kThrew = 102;

// The address space the process has now, in bytes (a sanitizer reserves much of it before
// main, so the bound counts from here).
inline size_t AddressSpaceNow() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  }
  return 0;
}

// Runs `body` in a child whose address space may grow by `growth` bytes past what it has at
// the start. Only the child's exit status comes back: a body reports through it (0 for
// success) and on standard error.
inline int RunWithMemoryLimit(size_t growth, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const rlim_t limit = AddressSpaceNow() + growth;
    const rlimit bound = {limit, limit};
    int status = kThrew;
    if (setrlimit(RLIMIT_AS, &bound) == 0) {
      try {
        status = body();
      } catch (const std::bad_alloc&) {
        status = kOutOfMemory;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "the bounded work threw: %s\n", e.what());
      }
    }
    std::fflush(nullptr);
    _exit(status);
  }
  int raw = 0;
  while (waitpid(child, &raw, 0) < 0) {
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace vq::test
