/*
 * Picks one entry from an icon or cursor directory and decodes it. Each directory entry that lies
 * inside the file is handed to Inspect, which reads the size and depth from the entry's own PNG or
 * bitmap header. The entry with the largest area wins, and on equal area the deeper one wins. The
 * winner goes to DecodePng when it carries the PNG signature, and otherwise to DecodeDib as an
 * icon entry.
 */
#include "picture/decode/icon_decoder.h"

#include <optional>

#include "picture/decode/byte_reader.h"
#include "picture/decode/decode_limits.h"
#include "picture/decode/dib_decoder.h"
#include "picture/decode/png_decoder.h"

namespace picture::decode {
namespace {

constexpr std::size_t kDirectoryEntrySize = 16;

struct Candidate {
    std::span<const std::uint8_t> data;
    std::int64_t area = 0;
    unsigned depth = 0;
};

// The entry's real size and depth, read from its own header: directories often lie, and a
// cursor's directory holds the hot spot where an icon's holds the depth.
std::optional<Candidate> Inspect(std::span<const std::uint8_t> data) {
    // A null result drops the entry from the choice, whether its header is too short to read or
    // its size fails SizeAllowed.
    ByteReader reader(data);
    std::int64_t width = 0, height = 0;
    unsigned depth = 0;
    if (IsPng(data)) {
        // Signature, IHDR length and tag, then the size big-endian.
        std::uint32_t w = 0, h = 0;
        std::uint8_t bits = 0, colour_type = 0;
        if (!reader.Skip(16) || !reader.ReadU32BE(w) || !reader.ReadU32BE(h) ||
            !reader.ReadU8(bits) || !reader.ReadU8(colour_type)) {
            return std::nullopt;
        }
        static constexpr unsigned kChannels[] = {1, 0, 3, 1, 2, 0, 4};
        width = w;
        height = h;
        // The depth is bits per channel times the table entry for the colour type; a colour type
        // of 7 or more gives depth 0.
        depth = bits * (colour_type < 7 ? kChannels[colour_type] : 0);
    } else {
        std::uint32_t header_size = 0;
        if (!reader.ReadU32LE(header_size)) {
            return std::nullopt;
        }
        if (header_size == 12) {
            std::uint16_t w = 0, h = 0, planes = 0, bits = 0;
            if (!reader.ReadU16LE(w) || !reader.ReadU16LE(h) || !reader.ReadU16LE(planes) ||
                !reader.ReadU16LE(bits)) {
                return std::nullopt;
            }
            width = w;
            // The bitmap stores its image and AND mask one above the other, so the header's height
            // is twice the picture's.
            height = h / 2;
            depth = bits;
        } else {
            std::int32_t w = 0, h = 0;
            std::uint16_t planes = 0, bits = 0;
            if (!reader.ReadI32LE(w) || !reader.ReadI32LE(h) || !reader.ReadU16LE(planes) ||
                !reader.ReadU16LE(bits)) {
                return std::nullopt;
            }
            width = w;
            // The height is taken as a 64-bit magnitude before halving, so a top-down -64 gives 32
            // and INT32_MIN cannot overflow.
            height = (h < 0 ? -static_cast<std::int64_t>(h) : h) / 2;
            depth = bits;
        }
    }
    if (!SizeAllowed(width, height)) {
        return std::nullopt;
    }
    return Candidate{data, width * height, depth};
}

}  // namespace

bool DecodeIcon(std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    image = Image{};
    ByteReader reader(bytes);
    std::uint16_t reserved = 0, type = 0, count = 0;
    if (!reader.ReadU16LE(reserved) || !reader.ReadU16LE(type) || !reader.ReadU16LE(count) ||
        count == 0) {
        return false;
    }
    std::span<const std::uint8_t> directory;
    // The whole directory must lie in the file, or the icon is refused before any entry is read.
    if (!reader.ReadBytes(std::uint64_t{count} * kDirectoryEntrySize, directory)) {
        return false;
    }
    std::optional<Candidate> best;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = directory.data() + i * kDirectoryEntrySize;
        const std::uint32_t size = LoadU32LE(entry + 8);
        const std::uint32_t offset = LoadU32LE(entry + 12);
        // The offset is checked first, so the subtraction cannot wrap. With a 1000-byte file and
        // offset 900, a size of 101 is skipped and a size of 100 is kept.
        if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
            continue;  // points outside the file
        }
        const auto candidate = Inspect(bytes.subspan(offset, size));
        // When both area and depth are equal, the earlier entry stays.
        if (candidate && (!best || candidate->area > best->area ||
                          (candidate->area == best->area && candidate->depth > best->depth))) {
            best = candidate;
        }
    }
    if (!best) {
        return false;
    }
    if (IsPng(best->data)) {
        return DecodePng(best->data, image, face);
    }
    // The bitmap path takes no face, so the entry is decoded at its full size.
    DibLayout layout;
    layout.icon_entry = true;
    return DecodeDib(best->data, layout, image);
}

}  // namespace picture::decode
