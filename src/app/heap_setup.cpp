#include "heap_setup.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/heap.h"

namespace tolvane::gui {

void PrepareHeapOnce(std::uintmax_t hexBytes) {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  // One arena for every thread: the load's thread takes its blocks from the
  // prepared heap rather than from an arena of its own.
  mallopt(M_ARENA_MAX, 1);
#endif
  cli::PrepareHeap(hexBytes);
}

void ReleaseFreedPages() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  malloc_trim(0);
#endif
}

}  // namespace tolvane::gui
