#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace picture::decode {

// A cursor over untrusted bytes. Every read compares with what remains first; a read that
// does not fit fails and leaves the cursor where it was.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Size() const { return bytes_.size(); }
    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return bytes_.size() - pos_; }

    bool Seek(std::uint64_t position);
    bool Skip(std::uint64_t count);
    bool ReadU8(std::uint8_t& value);
    bool ReadU16LE(std::uint16_t& value);
    bool ReadU32LE(std::uint32_t& value);
    bool ReadI32LE(std::int32_t& value);
    bool ReadU32BE(std::uint32_t& value);
    // The next `count` bytes as a view into the buffer.
    bool ReadBytes(std::uint64_t count, std::span<const std::uint8_t>& view);

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Little-endian fields out of a view whose length the caller has already checked.
inline std::uint16_t LoadU16LE(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadU32LE(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace picture::decode
