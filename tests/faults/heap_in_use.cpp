#include "tests/faults/heap_in_use.h"

#include <malloc.h>

// Present only when a sanitizer runtime is linked in; its allocator replaces glibc's, whose
// figures then stay at zero.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace faults {

std::size_t HeapInUse() {
    if (__sanitizer_get_current_allocated_bytes != nullptr)
        return __sanitizer_get_current_allocated_bytes();
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace faults
