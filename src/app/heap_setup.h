#pragma once
// The heap of the window's process, prepared for the first file it loads as
// the command line prepares its own (src/cli/heap.h): grown once to what the
// file will need and offered to the kernel for transparent huge pages, so
// that the load's tables are not faulted in one small page at a time. The
// load runs on a thread of its own; the heap is the one every thread
// allocates from, so that thread's tables lie on it too. Only speed depends
// on it.
#include <cstdint>

namespace tolvane::gui {

// Prepares the heap for a HEX file of this size the first time; later calls
// do nothing (the heap keeps what it grew to).
void PrepareHeapOnce(std::uintmax_t hexBytes);
// Gives the pages of the blocks freed back to the system (the lists of a
// file let go, before the next is made): the prepared heap keeps its size,
// not the memory of two files.
void ReleaseFreedPages();

}  // namespace tolvane::gui
