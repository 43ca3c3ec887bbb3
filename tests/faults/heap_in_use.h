#pragma once

#include <cstddef>

namespace faults {

// Bytes the allocator has handed out and not yet taken back: the sanitizer runtime's count in a
// sanitizer build, glibc's otherwise.
std::size_t HeapInUse();

}  // namespace faults
