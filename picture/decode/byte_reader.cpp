/*
 * Bounds-checked reads for ByteReader. Each method compares the requested size with Remaining()
 * before touching bytes_, so a read that does not fit returns false with pos_ unchanged, and a
 * successful one advances pos_ by exactly the bytes it consumed.
 */
#include "picture/decode/byte_reader.h"

namespace picture::decode {

bool ByteReader::Seek(std::uint64_t position) {
    // Seeking to exactly Size() is allowed; Remaining() is then 0 and every later read fails.
    if (position > bytes_.size()) {
        return false;
    }
    pos_ = static_cast<std::size_t>(position);
    return true;
}

bool ByteReader::Skip(std::uint64_t count) {
    // The 64-bit count is compared before it is narrowed to size_t, so a huge count from a file
    // header fails instead of wrapping pos_.
    if (count > Remaining()) {
        return false;
    }
    pos_ += static_cast<std::size_t>(count);
    return true;
}

bool ByteReader::ReadU8(std::uint8_t& value) {
    if (Remaining() < 1) {
        return false;
    }
    value = bytes_[pos_++];
    return true;
}

bool ByteReader::ReadU16LE(std::uint16_t& value) {
    if (Remaining() < 2) {
        return false;
    }
    value = LoadU16LE(bytes_.data() + pos_);
    pos_ += 2;
    return true;
}

bool ByteReader::ReadU32LE(std::uint32_t& value) {
    if (Remaining() < 4) {
        return false;
    }
    value = LoadU32LE(bytes_.data() + pos_);
    pos_ += 4;
    return true;
}

bool ByteReader::ReadI32LE(std::int32_t& value) {
    std::uint32_t raw = 0;
    if (!ReadU32LE(raw)) {
        return false;
    }
    // The same four bytes taken as two's complement: FF FF FF FF gives -1.
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool ByteReader::ReadU32BE(std::uint32_t& value) {
    if (Remaining() < 4) {
        return false;
    }
    const std::uint8_t* p = bytes_.data() + pos_;
    value = (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
            (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
    pos_ += 4;
    return true;
}

bool ByteReader::ReadBytes(std::uint64_t count, std::span<const std::uint8_t>& view) {
    if (count > Remaining()) {
        return false;
    }
    // The view points into the reader's own buffer and is valid only while those bytes live.
    view = bytes_.subspan(pos_, static_cast<std::size_t>(count));
    pos_ += static_cast<std::size_t>(count);
    return true;
}

}  // namespace picture::decode
