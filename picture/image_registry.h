#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "picture/image.h"

namespace picture {

// Why LoadImageBytes gave 0.
enum class ImageRefusal {
    None,         // registered
    NotAPicture,  // no format recognised, or the data is damaged
    TooLarge,     // over the size limits, a decompression bomb, or past the memory budget
};

// Decodes the picture (format told by its first bytes) and registers it. Gives its id,
// never 0, or 0 when nothing could be decoded; `refusal`, when given, says why. Safe from any
// thread.
int LoadImageBytes(std::span<const std::uint8_t> bytes, ImageRefusal* refusal = nullptr);
// Releases the image; ids not registered are ignored.
void UnloadImage(int id);
// The registered image, or null. The image stays alive while the caller holds it.
std::shared_ptr<const Image> FindImage(int id);

// The decoded bytes all registered images may hold together: MOSARO_IMAGE_BUDGET_MB MiB when
// set, else 2 GiB or a quarter of the physical memory, whichever is less. A picture that would
// pass it is refused (LoadImageBytes gives 0, TooLarge) before its pixels are allocated, so a
// forum serving many small files that each decode to tens of megapixels cannot exhaust the
// memory.
void SetImageMemoryBudget(std::uint64_t bytes);
std::uint64_t ImageMemoryBudget();

}  // namespace picture
