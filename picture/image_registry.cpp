#include "picture/image_registry.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "picture/avatar_scaler.h"
#include "picture/decode/decode_image.h"
#include "picture/decode/decode_limits.h"
#include "picture/decode/memory_budget.h"

namespace picture {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
constexpr std::uint64_t kMostDefaultBudget = std::uint64_t(2) << 30;

// MOSARO_IMAGE_BUDGET_MB when it holds a whole number of MiB (1 or more), else 2 GiB or a
// quarter of the physical memory, whichever is less.
std::uint64_t DefaultBudget() {
    if (const char* text = std::getenv("MOSARO_IMAGE_BUDGET_MB"); text != nullptr) {
        std::uint64_t megabytes = 0;
        const char* end = text + std::strlen(text);
        const auto [stop, error] = std::from_chars(text, end, megabytes);
        if (error == std::errc() && stop == end && megabytes >= 1 &&
            megabytes <= std::numeric_limits<std::uint64_t>::max() / kMiB) {
            return megabytes * kMiB;
        }
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return kMostDefaultBudget;
    }
    return std::min(kMostDefaultBudget, std::uint64_t(pages) / 4 * std::uint64_t(pageSize));
}

// What a resizable picture's faces are made from: the file's bytes, or a copy of the picture.
struct Source {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::shared_ptr<const Image> image;
    explicit operator bool() const { return bytes != nullptr || image != nullptr; }
};

// The worker registers avatars while the UI thread may draw or release them. Every image
// holds its reservation in the budget while it is registered.
class Registry {
  public:
    struct Entry {
        std::shared_ptr<const Image> image;  // what FindImage gives; null: not made yet
        std::uint64_t bytes = 0;             // reserved in the budget for `image`
        bool kept = true;                    // as kept, or as passing
        FaceSize face;                       // the face `image` was made for
        Source source;                       // a resizable picture's
        std::uint64_t sourceBytes = 0;       // kept in the budget for `source`, besides
    };

    int Add(Entry entry) {
        std::lock_guard lock(mutex_);
        int id = 0;
        do {
            id = ids_(random_);
        } while (images_.contains(id));
        images_.emplace(id, std::move(entry));
        return id;
    }

    void Remove(int id) {
        Entry doomed;
        {
            std::lock_guard lock(mutex_);
            auto it = images_.find(id);
            if (it == images_.end()) {
                return;
            }
            doomed = std::move(it->second);
            images_.erase(it);
        }
        // The pixels are freed here, outside the lock (unless a drawer still holds them), and
        // only then is their memory given back.
        Free(doomed);
    }

    // The entry as it is now (its pictures shared), or none.
    std::optional<Entry> Find(int id) {
        std::lock_guard lock(mutex_);
        auto it = images_.find(id);
        if (it == images_.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    // Puts a new kept face of `bytes` reserved in place of the entry's, unless the entry has
    // gone or got a face for `face` meanwhile; the picture replaced, or the one refused, is
    // freed and its memory given back.
    void Replace(int id, std::shared_ptr<const Image> image, std::uint64_t bytes, FaceSize face) {
        Entry doomed;
        doomed.image = std::move(image);
        doomed.bytes = bytes;
        {
            std::lock_guard lock(mutex_);
            auto it = images_.find(id);
            if (it != images_.end() && !(it->second.image && it->second.face == face)) {
                std::swap(it->second.image, doomed.image);
                std::swap(it->second.bytes, doomed.bytes);
                doomed.kept = it->second.kept;
                it->second.kept = true;
                it->second.face = face;
            }
        }
        Free(doomed);
    }

    decode::MemoryBudget& Budget() { return budget_; }

  private:
    void Free(Entry& doomed) {
        doomed.image.reset();
        doomed.source = Source{};
        if (doomed.kept) {
            budget_.ReleaseKept(doomed.bytes);
        } else {
            budget_.Release(doomed.bytes);
        }
        budget_.ReleaseKept(doomed.sourceBytes);
    }

    decode::MemoryBudget budget_{DefaultBudget()};
    std::mutex mutex_;
    std::unordered_map<int, Entry> images_;
    // Ids are random positive 31-bit numbers: opaque, never 0, never consecutive.
    std::mt19937 random_{std::random_device{}()};
    std::uniform_int_distribution<int> ids_{1, 0x7FFFFFFF};
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::atomic<int> largestFace{1024};

// A picture made for a face, and what it holds reserved in the budget.
struct MadeFace {
    std::shared_ptr<Image> image;
    std::uint64_t bytes = 0;
    ImageRefusal refusal = ImageRefusal::None;
};

// Decodes `bytes` for `face` and scales the result to it. With `hold`, its reservation is kept
// (as `hold` says) for the caller to give back; without, given back when done.
MadeFace DecodeFace(std::span<const std::uint8_t> bytes, FaceSize face,
                    std::optional<ImageHold> hold) {
    MadeFace made;
    made.refusal = ImageRefusal::TooLarge;
    try {
        auto image = std::make_shared<Image>();
        decode::DecodeScope scope(&TheRegistry().Budget(), bytes.size());
        if (!decode::DecodeImage(bytes, *image, face)) {
            made.refusal = scope.BudgetHeld() ? ImageRefusal::BudgetHeld
                           : scope.Exceeded() ? ImageRefusal::TooLarge
                                              : ImageRefusal::NotAPicture;
            return made;
        }
        if (KeptSize(image->width, image->height, face) != FaceSize{image->width, image->height}) {
            // The decoder's picture is a few times the face at most: the face is made beside it
            // within its reservation.
            auto scaled = std::make_shared<Image>();
            if (!ScaleToFace(*image, face, *scaled)) {
                return made;
            }
            image = std::move(scaled);
        }
        if (hold) {
            made.bytes = scope.Keep(*hold == ImageHold::Kept, image->rgb.size());
        }
        made.image = std::move(image);
        made.refusal = ImageRefusal::None;
    } catch (const std::bad_alloc&) {
        made = MadeFace{nullptr, 0, ImageRefusal::TooLarge};
    }
    return made;
}

// `source` at `face`; kept in the budget with `keep`, else given back when done.
MadeFace MakeFace(const Source& source, FaceSize face, bool keep) {
    const std::optional<ImageHold> hold =
        keep ? std::optional<ImageHold>(ImageHold::Kept) : std::nullopt;
    if (source.bytes) {
        return DecodeFace(*source.bytes, face, hold);
    }
    MadeFace made;
    made.refusal = ImageRefusal::TooLarge;
    const Image& whole = *source.image;
    const FaceSize kept = KeptSize(whole.width, whole.height, face);
    try {
        decode::DecodeScope scope(&TheRegistry().Budget());
        auto image = std::make_shared<Image>();
        if (!decode::ReserveDecoding(kept.width, kept.height, 0) ||
            !ScaleToFace(whole, face, *image)) {
            return made;
        }
        if (keep) {
            made.bytes = scope.Keep(true, image->rgb.size());
        }
        made.image = std::move(image);
        made.refusal = ImageRefusal::None;
    } catch (const std::bad_alloc&) {
        made = MadeFace{nullptr, 0, ImageRefusal::TooLarge};
    }
    return made;
}

// Keeps `bytes` more in the budget, for a picture's source: false when it cannot.
bool KeepBytes(std::uint64_t bytes) {
    decode::MemoryBudget& budget = TheRegistry().Budget();
    if (!budget.Reserve(bytes)) {
        return false;
    }
    budget.Keep(bytes);
    return true;
}

}  // namespace

int LoadImageBytes(std::span<const std::uint8_t> bytes, ImageRefusal* refusal, ImageHold hold,
                   FaceSize face) {
    MadeFace made = DecodeFace(bytes, face, hold);
    int id = 0;
    if (made.image) {
        Registry::Entry entry;
        entry.image = std::move(made.image);
        entry.bytes = made.bytes;
        entry.kept = hold == ImageHold::Kept;
        entry.face = face;
        try {
            id = TheRegistry().Add(std::move(entry));
        } catch (const std::bad_alloc&) {
            hold == ImageHold::Kept ? TheRegistry().Budget().ReleaseKept(made.bytes)
                                    : TheRegistry().Budget().Release(made.bytes);
            made.refusal = ImageRefusal::TooLarge;
        }
    }
    if (refusal != nullptr) {
        *refusal = id != 0 ? ImageRefusal::None : made.refusal;
    }
    return id;
}

int LoadResizableImage(std::span<const std::uint8_t> bytes, ImageRefusal* refusal) {
    const FaceSize largest{LargestFace(), LargestFace()};
    MadeFace made = DecodeFace(bytes, largest, ImageHold::Kept);
    int id = 0;
    if (made.image) {
        Registry::Entry entry;
        try {
            if (made.image->rgb.size() <= bytes.size()) {
                // The copy is the smaller: it is the picture's source and its face for now, its
                // memory counted once, as the source's.
                entry.image = made.image;
                entry.face = largest;
                entry.source.image = std::move(made.image);
                entry.sourceBytes = made.bytes;
            } else {
                // The bytes are: the face is made when first asked for, at the size asked.
                TheRegistry().Budget().ReleaseKept(made.bytes);
                made.image.reset();
                if (KeepBytes(bytes.size())) {
                    entry.source.bytes = std::make_shared<const std::vector<std::uint8_t>>(
                        bytes.begin(), bytes.end());
                    entry.sourceBytes = bytes.size();
                } else {
                    made.refusal = bytes.size() <= TheRegistry().Budget().Limit()
                                       ? ImageRefusal::BudgetHeld
                                       : ImageRefusal::TooLarge;
                }
            }
            if (entry.source) {
                id = TheRegistry().Add(entry);
            }
        } catch (const std::bad_alloc&) {
            TheRegistry().Budget().ReleaseKept(entry.bytes + entry.sourceBytes);
            made.refusal = ImageRefusal::TooLarge;
        }
    }
    if (refusal != nullptr) {
        *refusal = id != 0 ? ImageRefusal::None : made.refusal;
    }
    return id;
}

void SetLargestFace(int side) {
    largestFace = std::max(side, 1);
}

int LargestFace() {
    return largestFace;
}

void PrepareFaces(std::span<const int> ids, FaceSize face) {
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < ids.size(); i = next++) {
            const std::optional<Registry::Entry> entry = TheRegistry().Find(ids[i]);
            if (!entry || !entry->source || (entry->image && entry->face == face)) {
                continue;
            }
            if (MadeFace made = MakeFace(entry->source, face, true); made.image) {
                TheRegistry().Replace(ids[i], std::move(made.image), made.bytes, face);
            }
        }
    };
    const std::size_t threads =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), ids.size());
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(run);
    }
    run();
}

void UnloadImage(int id) {
    if (id != 0) {
        TheRegistry().Remove(id);
    }
}

std::shared_ptr<const Image> FindImage(int id) {
    if (id == 0) {
        return nullptr;
    }
    std::optional<Registry::Entry> entry = TheRegistry().Find(id);
    if (!entry) {
        return nullptr;
    }
    if (!entry->image && entry->source) {
        // A resizable picture kept as its bytes, asked for before any face was prepared.
        const FaceSize largest{LargestFace(), LargestFace()};
        PrepareFaces(std::span(&id, 1), largest);
        entry = TheRegistry().Find(id);
    }
    return entry ? entry->image : nullptr;
}

std::shared_ptr<const Image> FaceImage(int id, FaceSize face) {
    const std::optional<Registry::Entry> entry = id == 0 ? std::nullopt : TheRegistry().Find(id);
    if (!entry) {
        return nullptr;
    }
    const Image* now = entry->image.get();
    if (now != nullptr && entry->face == face) {
        return entry->image;
    }
    if (entry->source) {
        return MakeFace(entry->source, face, false).image;
    }
    // A picture registered at its face: smaller faces are made from it, never larger ones.
    if (now == nullptr ||
        KeptSize(now->width, now->height, face) == FaceSize{now->width, now->height}) {
        return entry->image;
    }
    return MakeFace(Source{nullptr, entry->image}, face, false).image;
}

void SetImageMemoryBudget(std::uint64_t bytes) {
    TheRegistry().Budget().SetLimit(bytes);
}

std::uint64_t ImageMemoryBudget() {
    return TheRegistry().Budget().Limit();
}

}  // namespace picture
