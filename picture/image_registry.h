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
// for them. With a `face`, the picture is decoded as cheaply as its format allows for that
// size and registered at it (at its own size on a side where that is smaller): the registry
// holds the face, never the whole picture.
int LoadImageBytes(std::span<const std::uint8_t> bytes, ImageRefusal* refusal = nullptr,
                   ImageHold hold = ImageHold::Kept, FaceSize face = {});

// Registers a picture whose face size is chosen later (PrepareFaces), like LoadImageBytes
// otherwise. The registry keeps what takes less memory: the file's bytes, or a copy of the
// picture no larger than LargestFace() a side. Until its faces are prepared, FindImage gives
// that copy, or a face of LargestFace() made from the bytes when first asked for.
int LoadResizableImage(std::span<const std::uint8_t> bytes, ImageRefusal* refusal = nullptr);
// The largest face a picture may be shown at here (a side of the screen), which bounds the
// copies resizable pictures keep. 1024 until set.
void SetLargestFace(int side);
int LargestFace();

// Makes `face` the size FindImage gives each resizable picture of `ids` at, decoding them
// anew from their bytes or reducing their copies, several at once, each within the budget.
// Other ids, and pictures already at that face, are left as they are. A picture the budget
// cannot make a face of keeps the one it had.
void PrepareFaces(std::span<const int> ids, FaceSize face);

// Releases the image; ids not registered are ignored.
void UnloadImage(int id);
// The registered image at the size it is kept at now, or null. The image stays alive while
// the caller holds it.
std::shared_ptr<const Image> FindImage(int id);
// The registered image at `face` (at its own size on a side where that is smaller): the kept
// picture when it is of that size, else one made for the caller from what is kept, decoded
// anew or reduced. Null when the id is not registered or the budget refuses.
std::shared_ptr<const Image> FaceImage(int id, FaceSize face);

// The decoded bytes all registered images and the decodings under way may hold together:
// MOSARO_IMAGE_BUDGET_MB MiB when set, else 2 GiB or a quarter of the physical memory, whichever
// is less. A decoding reserves its picture and its working memory (the decoder's and its
// library's) from the header's sizes before allocating them, waits while other decodings hold
// what it needs, and is refused (LoadImageBytes gives 0, BudgetHeld) when the registered images
// leave too little. So a forum serving many small files that each decode to tens of megapixels
// cannot exhaust the memory, however many jobs decode at once. Kept files' bytes count as well.
void SetImageMemoryBudget(std::uint64_t bytes);
std::uint64_t ImageMemoryBudget();

}  // namespace picture
