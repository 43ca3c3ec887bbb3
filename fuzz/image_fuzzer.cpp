// LoadImageBytes as the avatar phase calls it: format sniffing, every decoder, the registry.
// Each picture is released again, so the registry cannot grow across inputs and hide a leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture/image_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int id = picture::LoadImageBytes(std::span(data, size));
    if (id != 0) {
        const auto image = picture::FindImage(id);
        if (!image || image->rgb.size() != std::size_t(image->width) * image->height * 3)
            std::abort();
        picture::UnloadImage(id);
        if (picture::FindImage(id))
            std::abort();
    }
    return 0;
}
