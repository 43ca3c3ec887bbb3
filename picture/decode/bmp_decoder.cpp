#include "picture/decode/bmp_decoder.h"

#include "picture/decode/byte_reader.h"
#include "picture/decode/dib_decoder.h"

namespace picture::decode {

bool DecodeBmp(std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    image = Image{};
    ByteReader reader(bytes);
    std::uint32_t pixel_offset = 0;
    // "BM", the file size (often wrong, unused) and two reserved words.
    if (!reader.Skip(10) || !reader.ReadU32LE(pixel_offset)) {
        return false;
    }
    DibLayout layout;
    layout.header_offset = reader.Position();
    layout.pixel_offset = pixel_offset;
    return DecodeDib(bytes, layout, image, face);
}

}  // namespace picture::decode
