#include "cli/heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace tolvane::cli {

// The word list and the listing take up to some 40 bytes of heap per byte of HEX
// text, in a few large blocks; the analysis behind the source and the JSON
// document less, in a few dozen tables of one entry per word that come and go.
// Handed out one 4 KB page at a time, that heap costs more in page faults
// than the output costs to build. So the heap is
// grown once to the size the file will need, offered to the kernel for
// transparent huge pages, and kept (no trimming, no separate mappings for
// large blocks). Only speed depends on this; where a step is refused, the program runs as it would without it.
// Sanitizer builds bring their own allocator and are left alone.
void PrepareHeap(std::uintmax_t hexBytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
  constexpr std::uintmax_t kMin = 8u << 20, kMax = 1u << 30;
  const auto want = static_cast<std::size_t>(std::clamp<std::uintmax_t>(hexBytes * 40, kMin, kMax));
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  mallopt(M_TOP_PAD, 16 << 20);
  void* block = std::malloc(want);
  if (!block) return;
  constexpr std::uintptr_t kHugePage = 2u << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const auto from = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const auto to = (begin + want) & ~(kHugePage - 1);
  if (to <= from) {
    std::free(block);
    return;
  }
  madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  std::free(block);  // back to the heap's free top, where the listing is built
  // The heap's start moves from run to run; up to the first huge page the
  // blocks would lie on small pages (up to 2 MB of them, faulted in one by
  // one). That stretch is kept taken and never touched, so the blocks made
  // from here on start on the huge pages (volatile: a block never read would
  // otherwise not be asked for at all).
  [[maybe_unused]] static void* volatile beforeHugePages = nullptr;
  if (from - begin > 64) beforeHugePages = std::malloc(from - begin);
#else
  (void)hexBytes;
#endif
}

}  // namespace tolvane::cli
