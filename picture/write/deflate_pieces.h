#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace picture {

// How much of the stream one piece holds. Pieces are cut at fixed offsets, so the stream's
// bytes do not depend on how many threads compress them.
inline constexpr std::size_t kDeflatePieceBytes = std::size_t(1) << 20;

// Compresses a byte stream into one zlib stream in independent pieces, on several threads at
// once: each piece starts from the previous piece's last 32 KiB as its preset dictionary and
// ends on a byte boundary (a sync flush), so the pieces' outputs joined in order are one
// stream, whose Adler-32 is combined from the pieces'. The compressed bytes are handed to
// `emit` in order, on the caller's thread, in one call per piece: the first starts with the
// zlib header, the last ends with the Adler-32. Beyond the caller's data this holds one piece
// of input and one of output per thread.
class DeflatePieces {
  public:
    // Gives 0 or the errno that stops the stream.
    using Emit = std::function<int(std::span<const std::uint8_t> compressed)>;

    // `level` 0-9 as zlib's; `threads` below 2 compresses on the caller's thread alone.
    DeflatePieces(int level, int threads, Emit emit);
    DeflatePieces(const DeflatePieces&) = delete;
    DeflatePieces& operator=(const DeflatePieces&) = delete;
    ~DeflatePieces();

    // Appends bytes to the stream. Gives 0 or the errno that stopped the stream.
    int Write(std::span<const std::uint8_t> bytes);
    // Ends the stream and emits what is left. Gives 0 or the errno that stopped the stream
    // (ENOMEM when memory ran out, or what `emit` gave).
    int Finish();

  private:
    struct Work;
    std::unique_ptr<Work> work_;
};

}  // namespace picture
