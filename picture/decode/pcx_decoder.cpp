/*
 * Decodes a PCX file of one plane at 8 or 1 bits into RGB. ReadHeader checks the 128-byte header
 * and derives the picture's size. Decode then splits off the trailing palette for 8-bit files and
 * refuses data too short for the lines claimed. It expands each run-length line and writes it
 * either straight into the image or into a single row fed to an AreaReducer, which Finish turns
 * into the smaller picture.
 */
#include "picture/decode/pcx_decoder.h"

#include <algorithm>
#include <vector>

#include "picture/decode/area_reducer.h"
#include "picture/decode/byte_reader.h"
#include "picture/decode/decode_limits.h"

namespace picture::decode {
namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::uint8_t kPaletteMarker = 0x0C;
constexpr std::size_t kPaletteSize = 768;

// Width and height are 64-bit, so max minus min plus one never overflows.
struct Header {
    std::uint8_t bits = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint8_t planes = 0;
    std::uint16_t bytes_per_line = 0;
};

bool ReadHeader(std::span<const std::uint8_t> bytes, Header& h) {
    ByteReader reader(bytes);
    std::uint8_t manufacturer = 0, version = 0, encoding = 0;
    std::uint16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    // Seek jumps to the plane count at offset 65; the final size check lets Decode take
    // subspan(kHeaderSize) without a range check.
    if (!reader.ReadU8(manufacturer) || !reader.ReadU8(version) || !reader.ReadU8(encoding) ||
        !reader.ReadU8(h.bits) || !reader.ReadU16LE(x_min) || !reader.ReadU16LE(y_min) ||
        !reader.ReadU16LE(x_max) || !reader.ReadU16LE(y_max) || !reader.Seek(65) ||
        !reader.ReadU8(h.planes) || !reader.ReadU16LE(h.bytes_per_line) ||
        bytes.size() < kHeaderSize) {
        return false;
    }
    if (manufacturer != 0x0A || encoding != 1 || h.planes != 1 || (h.bits != 8 && h.bits != 1) ||
        x_max < x_min || y_max < y_min) {
        return false;
    }
    // Bounds are inclusive: x_min 0 and x_max 99 give a width of 100.
    h.width = std::int64_t{x_max} - x_min + 1;
    h.height = std::int64_t{y_max} - y_min + 1;
    // A 1-bit line packs eight pixels a byte, so a width of 100 needs 13 bytes.
    const std::int64_t needed = h.bits == 8 ? h.width : (h.width + 7) / 8;
    return SizeAllowed(h.width, h.height) && h.bytes_per_line >= needed;
}

// One scan line of run-length data; a run may not reach past the line's end.
bool ReadScanLine(ByteReader& reader, std::vector<std::uint8_t>& line) {
    std::size_t filled = 0;
    while (filled < line.size()) {
        std::uint8_t byte = 0;
        if (!reader.ReadU8(byte)) {
            return false;
        }
        std::size_t count = 1;
        // A byte with both top bits set is a run: its low six bits are the count (0 to 63) and the
        // next byte is the value. A zero count fills nothing.
        if ((byte & 0xC0) == 0xC0) {
            count = byte & 0x3F;
            if (!reader.ReadU8(byte)) {
                return false;
            }
        }
        if (count > line.size() - filled) {
            return false;
        }
        std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(filled), count, byte);
        filled += count;
    }
    return true;
}

bool Decode(std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    Header h;
    if (!ReadHeader(bytes, h)) {
        return false;
    }
    std::span<const std::uint8_t> data = bytes.subspan(kHeaderSize);
    std::span<const std::uint8_t> palette;
    if (h.bits == 8) {
        // The palette is the last 769 bytes: its marker, then 256 RGB triples.
        if (data.size() < kPaletteSize + 1 ||
            data[data.size() - kPaletteSize - 1] != kPaletteMarker) {
            return false;
        }
        palette = data.last(kPaletteSize);
        data = data.first(data.size() - kPaletteSize - 1);
    }
    // A run fills at most 63 bytes from 2 and never crosses a line; a single byte may stand
    // for itself. A file too short to hold the lines it claims is refused before the picture
    // is allocated.
    const std::uint64_t least_per_line =
        h.bytes_per_line / 63 * 2 + (h.bytes_per_line % 63 != 0 ? 1 : 0);
    // A bytes_per_line of 100 needs at least 100/63*2 + 1 = 3 bytes a line. bytes_per_line is at
    // least 1, so the divisor is never zero, and dividing instead of multiplying cannot overflow.
    if (data.size() / least_per_line < static_cast<std::uint64_t>(h.height)) {
        return false;
    }
    // A picture far larger than its face is reduced as its lines come, through one row.
    const int width = int(h.width), height = int(h.height);
    const bool reducing = WorthReducing(width, height, face);
    const FaceSize size = reducing ? ReductionSize(width, height, face) : FaceSize{width, height};
    const std::uint64_t reducerBytes =
        reducing ? AreaReducer::WorkBytes(width, size.width, size.height) + std::uint64_t(width) * 3
                 : 0;
    // The reservation also covers the line buffer and, when reducing, the reducer's work and one
    // RGB row.
    if (!AllocateImage(image, size.width, size.height, h.bytes_per_line + reducerBytes)) {
        return false;
    }
    AreaReducer reducer;
    std::vector<std::uint8_t> row;
    if (reducing) {
        reducer.Start(width, height, size.width, size.height);
        row.resize(std::size_t(width) * 3);
    }
    std::vector<std::uint8_t> line(h.bytes_per_line);
    ByteReader reader(data);
    for (std::int64_t y = 0; y < h.height; ++y) {
        if (!ReadScanLine(reader, line)) {
            return false;
        }
        std::uint8_t* out =
            reducing ? row.data() : image.rgb.data() + std::size_t(y) * std::size_t(width) * 3;
        for (std::int64_t x = 0; x < h.width; ++x, out += 3) {
            if (h.bits == 8) {
                // An index is at most 255, so the triple always lies within the 768-byte palette.
                const std::uint8_t* c = palette.data() + line[x] * 3;
                out[0] = c[0];
                out[1] = c[1];
                out[2] = c[2];
            } else {
                // Pixels are taken from the most significant bit first; a set bit is white.
                const bool white = (line[x / 8] >> (7 - x % 8)) & 1;
                out[0] = out[1] = out[2] = white ? 0xFF : 0x00;
            }
        }
        if (reducing) {
            // Rows reach the reducer in order, each one as soon as it is expanded.
            reducer.AddRow(int(y), row.data());
        }
    }
    if (reducing) {
        reducer.Finish(image);
    }
    return true;
}

}  // namespace

bool DecodePcx(std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    // Decode may fail after the image is allocated and partly written, and it runs inside
    // DecodeOrEmpty.
    return DecodeOrEmpty(image, [&] { return Decode(bytes, image, face); });
}

}  // namespace picture::decode
