#include "picture/decode/dib_decoder.h"

#include <array>
#include <bit>
#include <vector>

#include "picture/decode/area_reducer.h"
#include "picture/decode/byte_reader.h"
#include "picture/decode/decode_limits.h"

namespace picture::decode {
namespace {

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV5HeaderSize = 124;
constexpr std::uint32_t kOs2HeaderSize = 64;

// One colour channel of a 16- or 32-bit pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    static Channel From(std::uint32_t mask) {
        Channel c;
        if (mask != 0) {
            c.mask = mask;
            c.shift = std::countr_zero(mask);
            c.bits = std::bit_width(mask >> c.shift);
        }
        return c;
    }

    std::uint8_t Extract(std::uint32_t pixel) const {
        if (bits == 0) {
            return 0;
        }
        const std::uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) {
            return static_cast<std::uint8_t>(v >> (bits - 8));
        }
        return static_cast<std::uint8_t>(v * 255 / ((1u << bits) - 1));
    }
};

struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool top_down = false;
    unsigned bpp = 0;
    std::uint32_t compression = kRgb;
    std::uint64_t colours = 0;  // palette entries declared
    std::uint64_t palette_offset = 0;
    unsigned palette_entry = 4;  // bytes per palette entry: 3 in the core header
    Channel red, green, blue, alpha;
};

bool ReadMasks(ByteReader& reader, bool with_alpha, Header& h) {
    std::uint32_t r = 0, g = 0, b = 0, a = 0;
    if (!reader.ReadU32LE(r) || !reader.ReadU32LE(g) || !reader.ReadU32LE(b)) {
        return false;
    }
    if (with_alpha && !reader.ReadU32LE(a)) {
        return false;
    }
    h.red = Channel::From(r);
    h.green = Channel::From(g);
    h.blue = Channel::From(b);
    h.alpha = Channel::From(a);
    return true;
}

bool ReadHeader(std::span<const std::uint8_t> bytes, const DibLayout& layout, Header& h) {
    ByteReader reader(bytes);
    std::uint32_t size = 0;
    if (!reader.Seek(layout.header_offset) || !reader.ReadU32LE(size)) {
        return false;
    }
    std::int64_t raw_height = 0;
    if (size == kCoreHeaderSize) {
        std::uint16_t w = 0, height = 0, planes = 0, bpp = 0;
        if (!reader.ReadU16LE(w) || !reader.ReadU16LE(height) || !reader.ReadU16LE(planes) ||
            !reader.ReadU16LE(bpp)) {
            return false;
        }
        h.width = w;
        raw_height = height;
        h.bpp = bpp;
        h.palette_entry = 3;
        h.colours = bpp <= 8 ? (1u << bpp) : 0;
    } else if (size >= kInfoHeaderSize && size <= kV5HeaderSize) {
        std::int32_t w = 0, height = 0, x_density = 0, y_density = 0;
        std::uint16_t planes = 0, bpp = 0;
        std::uint32_t image_size = 0, used = 0, important = 0;
        if (!reader.ReadI32LE(w) || !reader.ReadI32LE(height) || !reader.ReadU16LE(planes) ||
            !reader.ReadU16LE(bpp) || !reader.ReadU32LE(h.compression) ||
            !reader.ReadU32LE(image_size) || !reader.ReadI32LE(x_density) ||
            !reader.ReadI32LE(y_density) || !reader.ReadU32LE(used) ||
            !reader.ReadU32LE(important)) {
            return false;
        }
        h.width = w;
        raw_height = height;
        h.bpp = bpp;
        if (bpp <= 8) {
            const std::uint64_t most = std::uint64_t{1} << bpp;
            h.colours = (used == 0 || used > most) ? most : used;
        }
        // OS/2's 64-byte header reuses compression 3 and 4 for Huffman and RLE24.
        if (size == kOs2HeaderSize && h.compression != kRgb && h.compression != kRle8 &&
            h.compression != kRle4) {
            return false;
        }
        const bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
        if (size >= 52 && size != kOs2HeaderSize) {
            // The masks are part of the V2 header and later.
            if (!ReadMasks(reader, size >= 56, h)) {
                return false;
            }
            if (!fields) {
                h.red = h.green = h.blue = Channel{};
                if (h.compression != kRgb || bpp != 32) {
                    h.alpha = Channel{};
                }
            }
        } else if (fields) {
            if (!ReadMasks(reader, h.compression == kAlphaBitFields, h)) {
                return false;
            }
        }
    } else {
        return false;
    }
    if (!reader.Seek(layout.header_offset) || !reader.Skip(size)) {
        return false;
    }
    if (size == kInfoHeaderSize || size == kOs2HeaderSize) {
        // Masks that follow a 40-byte header come before the palette.
        if (h.compression == kBitFields && !reader.Skip(12)) {
            return false;
        }
        if (h.compression == kAlphaBitFields && !reader.Skip(16)) {
            return false;
        }
    }
    h.palette_offset = reader.Position();

    if (raw_height == 0 || raw_height == INT32_MIN) {
        return false;
    }
    h.top_down = raw_height < 0;
    h.height = h.top_down ? -raw_height : raw_height;
    if (layout.icon_entry) {
        h.height /= 2;  // colour rows, then as many AND-mask rows
    }
    switch (h.compression) {
        case kRgb:
            if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 &&
                h.bpp != 32) {
                return false;
            }
            if (h.bpp == 16) {
                h.red = Channel::From(0x7C00);
                h.green = Channel::From(0x03E0);
                h.blue = Channel::From(0x001F);
                h.alpha = Channel{};
            } else if (h.bpp == 32) {
                h.red = Channel::From(0x00FF0000);
                h.green = Channel::From(0x0000FF00);
                h.blue = Channel::From(0x000000FF);
                // The fourth byte is alpha in icons; in a BMP file it is officially unused,
                // so it counts only when a V3+ header says so.
                if (layout.icon_entry) {
                    h.alpha = Channel::From(0xFF000000);
                }
            }
            break;
        case kRle8:
        case kRle4:
            if (h.bpp != (h.compression == kRle8 ? 8u : 4u) || h.top_down) {
                return false;
            }
            break;
        case kBitFields:
        case kAlphaBitFields:
            if ((h.bpp != 16 && h.bpp != 32) ||
                (h.red.mask == 0 && h.green.mask == 0 && h.blue.mask == 0)) {
                return false;
            }
            break;
        default:
            return false;  // embedded JPEG or PNG, Huffman, CMYK
    }
    return SizeAllowed(h.width, h.height);
}

using Palette = std::array<std::array<std::uint8_t, 3>, 256>;

// Writes pixel rows of the picture; `alpha` is filled only when the format carries it.
class PixelSink {
  public:
    PixelSink(Image& image, std::vector<std::uint8_t>& alpha) : image_(image), alpha_(alpha) {}

    std::uint8_t* Row(std::int64_t y) {
        return image_.rgb.data() + static_cast<std::size_t>(y) * image_.width * 3;
    }
    std::uint8_t* AlphaRow(std::int64_t y) {
        return alpha_.data() + static_cast<std::size_t>(y) * image_.width;
    }

  private:
    Image& image_;
    std::vector<std::uint8_t>& alpha_;
};

bool DecodeIndexedRow(const std::uint8_t* src, const Header& h, const Palette& palette,
                      std::uint8_t* out) {
    const unsigned per_byte = 8 / h.bpp;
    const unsigned index_mask = (1u << h.bpp) - 1;
    for (std::int64_t x = 0; x < h.width; ++x) {
        const std::uint8_t byte = src[x / per_byte];
        const unsigned shift = 8 - h.bpp * (1 + static_cast<unsigned>(x % per_byte));
        const unsigned index = (byte >> shift) & index_mask;
        if (index >= h.colours) {
            return false;
        }
        out[0] = palette[index][0];
        out[1] = palette[index][1];
        out[2] = palette[index][2];
        out += 3;
    }
    return true;
}

void DecodeMaskedRow(const std::uint8_t* src, const Header& h, std::uint8_t* out,
                     std::uint8_t* alpha) {
    const bool wide = h.bpp == 32;
    for (std::int64_t x = 0; x < h.width; ++x) {
        const std::uint32_t px = wide ? LoadU32LE(src + x * 4) : LoadU16LE(src + x * 2);
        out[0] = h.red.Extract(px);
        out[1] = h.green.Extract(px);
        out[2] = h.blue.Extract(px);
        out += 3;
        if (alpha != nullptr) {
            alpha[x] = h.alpha.Extract(px);
        }
    }
}

// Rows are padded to four bytes.
// One stored row of an uncompressed bitmap into RGB, and into `alpha` where there is one.
bool DecodeRow(const std::uint8_t* src, const Header& h, const Palette& palette, std::uint8_t* out,
               std::uint8_t* alpha) {
    if (h.bpp <= 8) {
        return DecodeIndexedRow(src, h, palette, out);
    }
    if (h.bpp == 24) {
        for (std::int64_t x = 0; x < h.width; ++x, src += 3, out += 3) {
            out[0] = src[2];
            out[1] = src[1];
            out[2] = src[0];
        }
        return true;
    }
    DecodeMaskedRow(src, h, out, alpha);
    return true;
}

std::uint64_t Stride(const Header& h, unsigned bits) {
    return (static_cast<std::uint64_t>(h.width) * bits + 31) / 32 * 4;
}

// Whether the bytes hold the picture's rows of `bits` bits a pixel from `offset`; the last
// row may come without its padding.
bool RowsFit(std::span<const std::uint8_t> bytes, std::uint64_t offset, const Header& h,
             unsigned bits) {
    const std::uint64_t stride = Stride(h, bits);
    const std::uint64_t row_bytes = (static_cast<std::uint64_t>(h.width) * bits + 7) / 8;
    const std::uint64_t needed = (static_cast<std::uint64_t>(h.height) - 1) * stride + row_bytes;
    return offset <= bytes.size() && needed <= bytes.size() - offset;
}

// The rows, once RowsFit has vouched for them. False for a palette index past the colours.
bool DecodeUncompressed(std::span<const std::uint8_t> bytes, std::uint64_t pixel_offset,
                        const Header& h, const Palette& palette, Image& image,
                        std::vector<std::uint8_t>& alpha) {
    const std::uint64_t stride = Stride(h, h.bpp);
    PixelSink sink(image, alpha);
    for (std::int64_t i = 0; i < h.height; ++i) {
        const std::uint8_t* src = bytes.data() + pixel_offset + i * stride;
        const std::int64_t y = h.top_down ? i : h.height - 1 - i;
        if (!DecodeRow(src, h, palette, sink.Row(y), alpha.empty() ? nullptr : sink.AlphaRow(y))) {
            return false;
        }
    }
    return true;
}

// The rows, once RowsFit has vouched for them, of a bitmap far larger than its face: reduced as
// they are read, through one row, never held at their own size. An alpha channel is looked
// through first, since it counts only when some pixel uses it.
bool DecodeUncompressedReduced(std::span<const std::uint8_t> bytes, std::uint64_t pixel_offset,
                               const Header& h, const Palette& palette, FaceSize face,
                               Image& image) {
    const int width = int(h.width), height = int(h.height);
    const FaceSize size = ReductionSize(width, height, face);
    const std::uint64_t work =
        AreaReducer::WorkBytes(width, size.width, size.height) + std::uint64_t(width) * 4;
    if (!AllocateImage(image, size.width, size.height, work)) {
        return false;
    }
    const std::uint64_t stride = Stride(h, h.bpp);
    const bool wide = h.bpp == 32;
    bool has_alpha = false;
    if (h.alpha.mask != 0) {
        for (std::int64_t i = 0; i < h.height && !has_alpha; ++i) {
            const std::uint8_t* src = bytes.data() + pixel_offset + i * stride;
            for (std::int64_t x = 0; x < h.width && !has_alpha; ++x) {
                const std::uint32_t px = wide ? LoadU32LE(src + x * 4) : LoadU16LE(src + x * 2);
                has_alpha = h.alpha.Extract(px) != 0;
            }
        }
    }
    AreaReducer reducer;
    reducer.Start(width, height, size.width, size.height);
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    std::vector<std::uint8_t> alpha(has_alpha ? std::size_t(width) : 0);
    for (std::int64_t i = 0; i < h.height; ++i) {
        const std::uint8_t* src = bytes.data() + pixel_offset + i * stride;
        if (!DecodeRow(src, h, palette, row.data(), has_alpha ? alpha.data() : nullptr)) {
            return false;
        }
        for (std::size_t x = 0; x < alpha.size(); ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                row[x * 3 + c] = OverWhite(row[x * 3 + c], alpha[x]);
            }
        }
        reducer.AddRow(int(h.top_down ? i : h.height - 1 - i), row.data());
    }
    reducer.Finish(image);
    return true;
}

// RLE8 and RLE4: runs and literal stretches, bottom-up. Pixels the stream skips stay white;
// runs past the row are clipped, anything past the last row ends the picture. Without an
// image it only checks the stream: a few bytes can claim a huge picture, which is allocated
// only once the stream has proved whole.
bool DecodeRle(std::span<const std::uint8_t> bytes, std::uint64_t pixel_offset, const Header& h,
               const Palette& palette, Image* image) {
    ByteReader reader(bytes);
    if (!reader.Seek(pixel_offset)) {
        return false;
    }
    const bool four = h.compression == kRle4;
    std::int64_t x = 0, y = 0;  // y counts rows from the bottom
    const auto put = [&](unsigned index) {
        if (index >= h.colours) {
            return false;
        }
        if (image != nullptr && x < h.width && y < h.height) {
            std::uint8_t* out =
                image->rgb.data() + (static_cast<std::size_t>(h.height - 1 - y) * h.width + x) * 3;
            out[0] = palette[index][0];
            out[1] = palette[index][1];
            out[2] = palette[index][2];
        }
        ++x;
        return true;
    };
    while (y < h.height) {
        std::uint8_t count = 0, value = 0;
        if (!reader.ReadU8(count) || !reader.ReadU8(value)) {
            return false;  // cut short before the end-of-bitmap code
        }
        if (count > 0) {
            for (unsigned i = 0; i < count && x < h.width; ++i) {
                const unsigned index = four ? ((i & 1) ? value & 0x0F : value >> 4) : value;
                if (!put(index)) {
                    return false;
                }
            }
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // move right and up
            std::uint8_t dx = 0, dy = 0;
            if (!reader.ReadU8(dx) || !reader.ReadU8(dy)) {
                return false;
            }
            x += dx;
            y += dy;
        } else {  // a literal stretch, padded to a 16-bit boundary
            const std::uint64_t length = four ? (value + 1u) / 2 : value;
            std::span<const std::uint8_t> literal;
            if (!reader.ReadBytes(length, literal) || !reader.Skip(length & 1)) {
                return false;
            }
            for (unsigned i = 0; i < value && x < h.width; ++i) {
                const std::uint8_t byte = literal[four ? i / 2 : i];
                const unsigned index = four ? ((i & 1) ? byte & 0x0F : byte >> 4) : byte;
                if (!put(index)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// The AND mask of an icon entry: one bit a pixel, set where the icon is transparent.
bool ApplyAndMask(std::span<const std::uint8_t> bytes, std::uint64_t mask_offset, const Header& h,
                  Image& image) {
    if (!RowsFit(bytes, mask_offset, h, 1)) {
        return false;
    }
    const std::uint64_t stride = Stride(h, 1);
    for (std::int64_t i = 0; i < h.height; ++i) {
        const std::uint8_t* src = bytes.data() + mask_offset + i * stride;
        const std::int64_t y = h.top_down ? i : h.height - 1 - i;
        std::uint8_t* out = image.rgb.data() + static_cast<std::size_t>(y) * h.width * 3;
        for (std::int64_t x = 0; x < h.width; ++x, out += 3) {
            if ((src[x / 8] >> (7 - x % 8)) & 1) {
                out[0] = out[1] = out[2] = 0xFF;
            }
        }
    }
    return true;
}

bool Decode(std::span<const std::uint8_t> bytes, const DibLayout& layout, FaceSize face,
            Image& image) {
    Header h;
    if (!ReadHeader(bytes, layout, h)) {
        return false;
    }
    Palette palette{};
    std::uint64_t pixel_offset = 0;
    if (h.bpp <= 8) {
        if (layout.pixel_offset && *layout.pixel_offset >= h.palette_offset) {
            // A palette shorter than declared: the room before the pixels is what there is.
            h.colours =
                std::min(h.colours, (*layout.pixel_offset - h.palette_offset) / h.palette_entry);
        }
        ByteReader reader(bytes);
        std::span<const std::uint8_t> entries;
        if (!reader.Seek(h.palette_offset) ||
            !reader.ReadBytes(h.colours * h.palette_entry, entries)) {
            return false;
        }
        for (std::uint64_t i = 0; i < h.colours; ++i) {
            const std::uint8_t* e = entries.data() + i * h.palette_entry;
            palette[i] = {e[2], e[1], e[0]};
        }
    }
    pixel_offset =
        layout.pixel_offset ? *layout.pixel_offset : h.palette_offset + h.colours * h.palette_entry;
    // A short file is refused before a picture of the size it claims is allocated.
    if (h.compression == kRle8 || h.compression == kRle4) {
        return DecodeRle(bytes, pixel_offset, h, palette, nullptr) &&
               AllocateImage(image, h.width, h.height) &&
               DecodeRle(bytes, pixel_offset, h, palette, &image);
    }
    // A bitmap file far larger than its face (icons' bitmaps are small) is reduced as it is read.
    if (!layout.icon_entry && WorthReducing(int(h.width), int(h.height), face)) {
        return RowsFit(bytes, pixel_offset, h, h.bpp) &&
               DecodeUncompressedReduced(bytes, pixel_offset, h, palette, face, image);
    }
    // An alpha channel is kept apart, a byte a pixel, until it is known to be used.
    const std::uint64_t alphaBytes = h.alpha.mask != 0 ? std::uint64_t(h.width * h.height) : 0;
    if (!RowsFit(bytes, pixel_offset, h, h.bpp) ||
        !AllocateImage(image, h.width, h.height, alphaBytes)) {
        return false;
    }
    std::vector<std::uint8_t> alpha;
    if (h.alpha.mask != 0) {
        alpha.assign(static_cast<std::size_t>(h.width * h.height), 0);
    }
    if (!DecodeUncompressed(bytes, pixel_offset, h, palette, image, alpha)) {
        return false;
    }
    // An alpha channel that is zero everywhere is an unused fourth byte, not a clear picture.
    bool has_alpha = false;
    for (std::uint8_t a : alpha) {
        if (a != 0) {
            has_alpha = true;
            break;
        }
    }
    if (has_alpha) {
        for (std::size_t i = 0; i < alpha.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                image.rgb[i * 3 + c] = OverWhite(image.rgb[i * 3 + c], alpha[i]);
            }
        }
        return true;
    }
    if (layout.icon_entry) {
        return ApplyAndMask(bytes, pixel_offset + Stride(h, h.bpp) * h.height, h, image);
    }
    return true;
}

}  // namespace

bool DecodeDib(std::span<const std::uint8_t> bytes, const DibLayout& layout, Image& image,
               FaceSize face) {
    return DecodeOrEmpty(image, [&] { return Decode(bytes, layout, face, image); });
}

}  // namespace picture::decode
