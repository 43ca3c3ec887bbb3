#include "picture/image_registry.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <random>
#include <unordered_map>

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

// The worker registers avatars while the UI thread may draw or release them. Every image
// holds its reservation in the budget while it is registered.
class Registry {
  public:
    int Add(std::shared_ptr<const Image> image, std::uint64_t bytes, bool kept) {
        std::lock_guard lock(mutex_);
        int id = 0;
        do {
            id = ids_(random_);
        } while (images_.contains(id));
        images_.emplace(id, Entry{std::move(image), bytes, kept});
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
        doomed.image.reset();
        if (doomed.kept) {
            budget_.ReleaseKept(doomed.bytes);
        } else {
            budget_.Release(doomed.bytes);
        }
    }

    std::shared_ptr<const Image> Find(int id) {
        std::lock_guard lock(mutex_);
        auto it = images_.find(id);
        return it == images_.end() ? nullptr : it->second.image;
    }

    decode::MemoryBudget& Budget() { return budget_; }

  private:
    struct Entry {
        std::shared_ptr<const Image> image;
        std::uint64_t bytes = 0;  // reserved in the budget
        bool kept = true;         // as kept, or as passing
    };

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

}  // namespace

int LoadImageBytes(std::span<const std::uint8_t> bytes, ImageRefusal* refusal, ImageHold hold) {
    ImageRefusal why = ImageRefusal::TooLarge;
    int id = 0;
    try {
        auto image = std::make_shared<Image>();
        decode::DecodeScope scope(&TheRegistry().Budget(), bytes.size());
        if (!decode::DecodeImage(bytes, *image)) {
            why = scope.BudgetHeld() ? ImageRefusal::BudgetHeld
                  : scope.Exceeded() ? ImageRefusal::TooLarge
                                     : ImageRefusal::NotAPicture;
        } else {
            // The picture's own reservation goes with it into the registry; the decoder's
            // work bytes are given back now.
            const bool kept = hold == ImageHold::Kept;
            const std::uint64_t held = scope.Keep(kept);
            try {
                id = TheRegistry().Add(std::move(image), held, kept);
            } catch (const std::bad_alloc&) {
                kept ? TheRegistry().Budget().ReleaseKept(held)
                     : TheRegistry().Budget().Release(held);
                throw;
            }
        }
    } catch (const std::bad_alloc&) {
        id = 0;
    }
    if (refusal != nullptr) {
        *refusal = id != 0 ? ImageRefusal::None : why;
    }
    return id;
}

void UnloadImage(int id) {
    if (id != 0) {
        TheRegistry().Remove(id);
    }
}

std::shared_ptr<const Image> FindImage(int id) {
    return id == 0 ? nullptr : TheRegistry().Find(id);
}

void SetImageMemoryBudget(std::uint64_t bytes) {
    TheRegistry().Budget().SetLimit(bytes);
}

std::uint64_t ImageMemoryBudget() {
    return TheRegistry().Budget().Limit();
}

}  // namespace picture
