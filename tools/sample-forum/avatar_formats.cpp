// The avatar in the format its colour picks: JPEG mostly, some PNG, GIF and BMP, as a real
// forum's members upload them.

#include <gif_lib.h>
#include <spng.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "tools/sample-forum/avatar_jpeg.h"

namespace sample_forum {
namespace {

// Returns an 8-bit truecolour PNG of the picture, or an empty string when spng cannot create the
// encoder, encode the image or hand back the buffer.
std::string EncodePng(const AvatarPixels& picture) {
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(
        spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    if (!context)
        return {};
    // Encoding to a buffer is what lets spng_get_png_buffer return the whole file once
    // SPNG_ENCODE_FINALIZE has written its end.
    spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(picture.size);
    header.height = static_cast<std::uint32_t>(picture.size);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(context.get(), &header);
    if (spng_encode_image(context.get(), picture.rgb.data(), picture.rgb.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0)
        return {};
    std::size_t size = 0;
    int error = 0;
    void* bytes = spng_get_png_buffer(context.get(), &size, &error);
    if (bytes == nullptr)
        return {};
    // The buffer spng returns belongs to the caller, so it is copied into the string and then
    // freed.
    std::string png(static_cast<const char*>(bytes), size);
    std::free(bytes);
    return png;
}

// The giflib write callback: EGifOpen stores the string it was given as UserData, and returning
// count tells giflib that every byte was taken.
int AppendToString(GifFileType* gif, const GifByteType* bytes, int count) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    return count;
}

// 256 colours found by giflib's own median cut.
std::string EncodeGif(const AvatarPixels& picture) {
    // The interleaved RGB rows are split into three planes because GifQuantizeBuffer takes
    // separate red, green and blue arrays; indices receives one palette index per pixel.
    const std::size_t count = static_cast<std::size_t>(picture.size) * picture.size;
    std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
    for (std::size_t i = 0; i < count; ++i) {
        red[i] = picture.rgb[3 * i];
        green[i] = picture.rgb[3 * i + 1];
        blue[i] = picture.rgb[3 * i + 2];
    }
    int colours = 256;
    std::vector<GifColorType> palette(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(picture.size), static_cast<unsigned>(picture.size),
                          &colours, red.data(), green.data(), blue.data(), indices.data(),
                          palette.data()) != GIF_OK)
        return {};
    // The chest's colour is the member's: its palette entry takes it exactly, not the mean of
    // the colours the median cut put with it.
    const std::size_t middle = (count / 2) + static_cast<std::size_t>(picture.size) / 2;
    palette[indices[middle]] = {red[middle], green[middle], blue[middle]};
    const std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(
        GifMakeMapObject(256, palette.data()), GifFreeMapObject);
    std::string gif;
    int error = 0;
    GifFileType* file = EGifOpen(&gif, AppendToString, &error);
    if (file == nullptr)
        return {};
    bool ok = EGifPutScreenDesc(file, picture.size, picture.size, 8, 0, map.get()) == GIF_OK &&
              EGifPutImageDesc(file, 0, 0, picture.size, picture.size, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < picture.size; ++y)
        ok = EGifPutLine(file, indices.data() + static_cast<std::size_t>(y) * picture.size,
                         picture.size) == GIF_OK;
    // The file is closed before ok is tested, so it is released even after a failed write; the GIF
    // is returned only when every step and the close succeeded.
    ok = EGifCloseFile(file, &error) == GIF_OK && ok;
    return ok ? gif : std::string();
}

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// 24 bits, bottom row first, rows filled to four bytes.
std::string EncodeBmp(const AvatarPixels& picture) {
    const std::uint32_t side = static_cast<std::uint32_t>(picture.size);
    // Each BMP row is padded to a multiple of four bytes: a side of 5 gives 15 bytes of pixels and
    // a row of (15 + 3) & ~3 = 16.
    const std::uint32_t row = (side * 3 + 3) & ~3u;
    std::string bmp = "BM";
    // The 54 is the 14-byte file header plus the 40-byte info header, and the file size adds the
    // padded pixel rows to it.
    PutLe(bmp, 54 + row * side, 4);
    PutLe(bmp, 0, 4);
    PutLe(bmp, 54, 4);
    PutLe(bmp, 40, 4);
    // A positive height means the rows are stored bottom up, which is why the pixel loop starts at
    // the last row.
    PutLe(bmp, side, 4);
    PutLe(bmp, side, 4);
    PutLe(bmp, 1, 2);
    PutLe(bmp, 24, 2);
    PutLe(bmp, 0, 4);
    PutLe(bmp, row * side, 4);
    for (int i = 0; i < 4; ++i)
        PutLe(bmp, 0, 4);
    // y-- > 0 visits side - 1 down to 0 without the unsigned counter wrapping past zero.
    for (std::uint32_t y = side; y-- > 0;) {
        const std::uint8_t* rgb = picture.rgb.data() + static_cast<std::size_t>(y) * side * 3;
        for (std::uint32_t x = 0; x < side; ++x) {
            // BMP stores each pixel as blue, green, red, the reverse of the picture's order.
            bmp.push_back(static_cast<char>(rgb[3 * x + 2]));
            bmp.push_back(static_cast<char>(rgb[3 * x + 1]));
            bmp.push_back(static_cast<char>(rgb[3 * x]));
        }
        bmp.append(row - side * 3, '\0');
    }
    return bmp;
}

}  // namespace

std::string EncodeAvatar(std::uint32_t rgb, int size) {
    // Sizes outside 1 to 4096 get an empty answer before anything is drawn.
    if (size <= 0 || size > 4096)
        return {};
    const AvatarPixels picture = DrawAvatarFace(rgb, size);
    switch (AvatarFormatFor(rgb)) {
        case AvatarFormat::Jpeg:
            // The quality comes from the colour's low four bits, so it lies between 80 and 95: for
            // 0x123456, 0x123456 % 16 is 6 and the quality is 86.
            return EncodeJpeg(picture, 80 + static_cast<int>(rgb % 16));
        case AvatarFormat::Png:
            return EncodePng(picture);
        case AvatarFormat::Gif:
            return EncodeGif(picture);
        case AvatarFormat::Bmp:
            return EncodeBmp(picture);
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

}  // namespace sample_forum
