#include "picture/decode/png_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "picture/decode/decode_limits.h"

namespace picture::decode {
namespace {

// stb's inflate grows its buffer for as long as the compressed stream goes on, whatever the
// header claims. No single allocation may exceed what a genuine picture of the claimed size
// needs, so a small file cannot inflate into gigabytes.
thread_local std::size_t allocation_limit = 0;

void* LimitedMalloc(std::size_t size) {
    return size <= allocation_limit ? std::malloc(size) : nullptr;
}

void* LimitedRealloc(void* block, std::size_t size) {
    return size <= allocation_limit ? std::realloc(block, size) : nullptr;
}

}  // namespace
}  // namespace picture::decode

// Only the PNG reader, private to this file; no failure strings, which stb keeps in a
// global that several decoding threads would race on.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 32767
#define STBI_MALLOC(size) picture::decode::LimitedMalloc(size)
#define STBI_REALLOC(block, size) picture::decode::LimitedRealloc(block, size)
#define STBI_FREE(block) std::free(block)
#pragma GCC diagnostic push
// stb_image is third-party code: its unused static helpers and sign comparisons are not ours.
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace picture::decode {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Deflate packs at most 1032 bytes into one: compressed data shorter than the picture's pixel
// bytes allow cannot hold the picture, so its header is refused before anything is allocated.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// The PNG without its empty IDAT chunks: stb_image copies from a null buffer when the first
// one is empty, its CRC present or cut off. What does not parse as chunks is left for
// stb_image to refuse. `dataBytes` receives the length of all IDAT data.
std::vector<std::uint8_t> WithoutEmptyDataChunks(std::span<const std::uint8_t> bytes,
                                                 std::uint64_t& dataBytes) {
    dataBytes = 0;
    std::vector<std::uint8_t> kept(bytes.begin(), bytes.begin() + sizeof kSignature);
    std::size_t at = sizeof kSignature;
    while (bytes.size() - at >= 8) {
        const std::uint32_t length = ReadBigEndian32(&bytes[at]);
        if (length > bytes.size() - at - 8) {
            break;
        }
        const std::size_t chunk = std::min(12 + std::size_t{length}, bytes.size() - at);
        const bool data = std::memcmp(&bytes[at + 4], "IDAT", 4) == 0;
        dataBytes += data ? length : 0;
        if (!(length == 0 && data)) {
            kept.insert(kept.end(), bytes.begin() + at, bytes.begin() + at + chunk);
        }
        at += chunk;
    }
    kept.insert(kept.end(), bytes.begin() + at, bytes.end());
    return kept;
}

// The smallest number of pixel bytes the header's size, depth and colour type need.
std::uint64_t PixelBytes(std::span<const std::uint8_t> bytes, int width, int height) {
    if (bytes.size() < 26) {
        return 0;
    }
    const unsigned depth = bytes[24];
    const unsigned samples = bytes[25] == 2 ? 3 : bytes[25] == 4 ? 2 : bytes[25] == 6 ? 4 : 1;
    return std::uint64_t(width) * std::uint64_t(height) * depth * samples / 8;
}

}  // namespace

bool IsPng(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof kSignature &&
           std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

bool DecodePng(std::span<const std::uint8_t> bytes, Image& image) {
    image = Image{};
    if (!IsPng(bytes) || bytes.size() > INT_MAX) {
        return false;
    }
    std::uint64_t dataBytes = 0;
    const std::vector<std::uint8_t> cleaned = WithoutEmptyDataChunks(bytes, dataBytes);
    const auto* data = cleaned.data();
    const int length = static_cast<int>(cleaned.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels) ||
        !SizeAllowed(width, height) ||
        PixelBytes(cleaned, width, height) > (dataBytes + 1) * kMaxDeflateRatio) {
        return false;
    }
    // 16-bit RGBA rows with their filter bytes are the most any step needs.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    allocation_limit = pixels * 8 + static_cast<std::size_t>(height) + 65536;
    std::unique_ptr<stbi_uc, StbFree> rgba(
        stbi_load_from_memory(data, length, &width, &height, &channels, 4));
    allocation_limit = 0;
    if (!rgba || !AllocateImage(image, width, height)) {
        image = Image{};
        return false;
    }
    const stbi_uc* src = rgba.get();
    for (std::size_t i = 0; i < pixels; ++i, src += 4) {
        image.rgb[i * 3 + 0] = OverWhite(src[0], src[3]);
        image.rgb[i * 3 + 1] = OverWhite(src[1], src[3]);
        image.rgb[i * 3 + 2] = OverWhite(src[2], src[3]);
    }
    return true;
}

}  // namespace picture::decode
