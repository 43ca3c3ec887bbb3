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
    BudgetHeld,   // within the memory budget alone, but the pictures kept leave too little
};

// How long the caller holds a registered picture.
enum class ImageHold {
    Kept,     // until some later time; others' loads do not wait for its memory
    Briefly,  // it is drawn and released at once, waiting on no other load meanwhile, so
              // other loads wait for its memory rather than being refused
};

// Decodes the picture (format told by its first bytes) and registers it. Gives its id,
// never 0, or 0 when nothing could be decoded; `refusal`, when given, says why. Safe from any
// thread. While other decodings (or pictures held briefly) hold the memory it needs, it waits
// for them.
int LoadImageBytes(std::span<const std::uint8_t> bytes, ImageRefusal* refusal = nullptr,
                   ImageHold hold = ImageHold::Kept);
// Releases the image; ids not registered are ignored.
void UnloadImage(int id);
// The registered image, or null. The image stays alive while the caller holds it.
std::shared_ptr<const Image> FindImage(int id);

// The decoded bytes all registered images and the decodings under way may hold together:
// MOSARO_IMAGE_BUDGET_MB MiB when set, else 2 GiB or a quarter of the physical memory, whichever
// is less. A decoding reserves its picture and its working memory (the decoder's and its
// library's) from the header's sizes before allocating them, waits while other decodings hold
// what it needs, and is refused (LoadImageBytes gives 0, BudgetHeld) when the registered images
// leave too little. So a forum serving many small files that each decode to tens of megapixels
// cannot exhaust the memory, however many jobs decode at once.
void SetImageMemoryBudget(std::uint64_t bytes);
std::uint64_t ImageMemoryBudget();

}  // namespace picture
