/*
 * Populates whole pages ahead of their first write where MADV_POPULATE_WRITE is defined.
 */
#include "engine/cell_array_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace quelm {

void MakePages(void* Begin, size_t Bytes)
{
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(Begin);
    // Rounds inwards: with 4096-byte pages, bytes 100 to 9000 give 4096 to 8192.
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t last = (begin + Bytes) / page * page;
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)Begin;
    (void)Bytes;
#endif
}

}  // namespace quelm
