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

std::uint64_t BytesOf(const Image& image) {
    return image.rgb.capacity();
}

// The worker registers avatars while the UI thread may draw or release them.
class Registry {
  public:
    // Gives 0 when the image would take the registry past its budget.
    int Add(std::shared_ptr<const Image> image) {
        const std::uint64_t bytes = BytesOf(*image);
        std::lock_guard lock(mutex_);
        if (bytes > budget_ || held_ > budget_ - bytes) {
            return 0;
        }
        int id = 0;
        do {
            id = ids_(random_);
        } while (images_.contains(id));
        images_.emplace(id, std::move(image));
        held_ += bytes;
        return id;
    }

    void Remove(int id) {
        std::shared_ptr<const Image> doomed;
        {
            std::lock_guard lock(mutex_);
            auto it = images_.find(id);
            if (it == images_.end()) {
                return;
            }
            doomed = std::move(it->second);
            images_.erase(it);
            held_ -= BytesOf(*doomed);
        }
        // The pixels are freed here, outside the lock (unless a drawer still holds them).
    }

    std::shared_ptr<const Image> Find(int id) {
        std::lock_guard lock(mutex_);
        auto it = images_.find(id);
        return it == images_.end() ? nullptr : it->second;
    }

    void SetBudget(std::uint64_t bytes) {
        std::lock_guard lock(mutex_);
        budget_ = bytes;
    }

    std::uint64_t Budget() {
        std::lock_guard lock(mutex_);
        return budget_;
    }

    // What the budget has left; other threads may take some of it before Add.
    std::uint64_t Headroom() {
        std::lock_guard lock(mutex_);
        return held_ < budget_ ? budget_ - held_ : 0;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<int, std::shared_ptr<const Image>> images_;
    std::uint64_t held_ = 0;
    std::uint64_t budget_ = DefaultBudget();
    // Ids are random positive 31-bit numbers: opaque, never 0, never consecutive.
    std::mt19937 random_{std::random_device{}()};
    std::uniform_int_distribution<int> ids_{1, 0x7FFFFFFF};
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

int LoadImageBytes(std::span<const std::uint8_t> bytes, ImageRefusal* refusal) {
    ImageRefusal why = ImageRefusal::TooLarge;
    int id = 0;
    try {
        auto image = std::make_shared<Image>();
        const decode::MemoryAllowance allowance(TheRegistry().Headroom(), bytes.size());
        if (!decode::DecodeImage(bytes, *image)) {
            why = allowance.Exceeded() ? ImageRefusal::TooLarge : ImageRefusal::NotAPicture;
        } else {
            id = TheRegistry().Add(std::move(image));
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
    TheRegistry().SetBudget(bytes);
}

std::uint64_t ImageMemoryBudget() {
    return TheRegistry().Budget();
}

}  // namespace picture
