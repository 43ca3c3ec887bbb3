#include "picture/image_registry.h"

#include <mutex>
#include <new>
#include <random>
#include <unordered_map>

#include "picture/decode/decode_image.h"

namespace picture {
namespace {

// The worker registers avatars while the UI thread may draw or release them.
class Registry {
  public:
    int Add(std::shared_ptr<const Image> image) {
        std::lock_guard lock(mutex_);
        int id = 0;
        do {
            id = ids_(random_);
        } while (images_.contains(id));
        images_.emplace(id, std::move(image));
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
        }
        // The pixels are freed here, outside the lock (unless a drawer still holds them).
    }

    std::shared_ptr<const Image> Find(int id) {
        std::lock_guard lock(mutex_);
        auto it = images_.find(id);
        return it == images_.end() ? nullptr : it->second;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<int, std::shared_ptr<const Image>> images_;
    // Ids are random positive 31-bit numbers: opaque, never 0, never consecutive.
    std::mt19937 random_{std::random_device{}()};
    std::uniform_int_distribution<int> ids_{1, 0x7FFFFFFF};
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

int LoadImageBytes(std::span<const std::uint8_t> bytes) {
    try {
        auto image = std::make_shared<Image>();
        if (!decode::DecodeImage(bytes, *image)) {
            return 0;
        }
        return TheRegistry().Add(std::move(image));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void UnloadImage(int id) {
    if (id != 0) {
        TheRegistry().Remove(id);
    }
}

std::shared_ptr<const Image> FindImage(int id) {
    return id == 0 ? nullptr : TheRegistry().Find(id);
}

}  // namespace picture
