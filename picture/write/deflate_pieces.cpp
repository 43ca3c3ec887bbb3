#include "picture/write/deflate_pieces.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace picture {
namespace {

// Deflate looks back at most this far, so this much of the stream before a piece is all it
// needs to compress as if the stream had never been cut.
constexpr std::size_t kWindowBytes = std::size_t(32) << 10;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;  // zlib's default

// Which library compresses at a level of 0-9, and at which of its own levels. ISA-L's levels
// 1-3 take the place of zlib's: on a group of photographs they compress five to ten times as
// fast as zlib's level 4 for a file about a tenth larger, where zlib's own levels 1-3 are both
// slower and larger than ISA-L's. The zlib level still goes into the stream's header.
struct PieceCoder {
    bool isal = false;
    int isalLevel = 0;
    int zlibLevel = 0;
};

PieceCoder CoderFor(int level) {
    if (level >= 1 && level <= 3) {
        return {true, level, level};
    }
    return {false, 0, level};
}

struct Piece {
    std::vector<std::uint8_t> input;  // the preset dictionary, then the piece's own bytes
    std::size_t dictionary = 0;
    bool first = false;
    bool last = false;
    std::vector<std::uint8_t> output;
    std::vector<std::uint8_t> scratch;  // ISA-L's working memory
    uLong adler = 1;
    int error = 0;
    bool done = false;  // under Work::mutex while threads compress

    std::span<const std::uint8_t> Data() const { return std::span(input).subspan(dictionary); }
};

// The two bytes that open a zlib stream of a 32 KiB window at `level`, as zlib writes them.
void PutZlibHeader(std::vector<std::uint8_t>& out, int level) {
    const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (levelFlags << 6);
    header += 31 - header % 31;
    out.push_back(std::uint8_t(header >> 8));
    out.push_back(std::uint8_t(header));
}

void PutBigEndian32(std::vector<std::uint8_t>& out, uLong value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(std::uint8_t(value >> shift));
    }
}

struct Deflater {
    z_stream stream{};
    int status;
    // Filtered rows are small numbers spread at random: fewer, longer matches pay (7% smaller
    // files at level 4 on a group of photographs).
    explicit Deflater(int level)
        : status(deflateInit2(&stream, level, Z_DEFLATED, -kWindowBits, kMemoryLevel, Z_FILTERED)) {
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (status == Z_OK) {
            deflateEnd(&stream);
        }
    }
};

// Appends the piece's bytes compressed by zlib at `level` to its output.
int ZlibDeflate(Piece& piece, int level) {
    Deflater deflater(level);
    if (deflater.status != Z_OK) {
        return ENOMEM;
    }
    z_stream& z = deflater.stream;
    if (piece.dictionary > 0 &&
        deflateSetDictionary(&z, piece.input.data(), uInt(piece.dictionary)) != Z_OK) {
        return ENOMEM;
    }
    const std::span<const std::uint8_t> data = piece.Data();
    // deflateBound leaves out the flush's own few bytes; the loop below grows the room anyway.
    std::size_t used = piece.output.size();
    piece.output.resize(used + deflateBound(&z, uLong(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    const int flush = piece.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        z.next_out = piece.output.data() + used;
        z.avail_out = uInt(piece.output.size() - used);
        const int status = deflate(&z, flush);
        used = piece.output.size() - z.avail_out;
        if (status == Z_STREAM_END || (status == Z_OK && !piece.last && z.avail_out > 0)) {
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            return ENOMEM;
        }
        piece.output.resize(piece.output.size() * 2);
    }
    piece.output.resize(used);
    return 0;
}

// The same by ISA-L at its `level` (0-3).
int IsalDeflate(Piece& piece, int level) {
    piece.scratch.resize(ISAL_DEF_LVL3_DEFAULT);
    // 80 KiB of state: kept off the stack.
    const auto stream = std::make_unique<isal_zstream>();
    isal_zstream& z = *stream;
    isal_deflate_init(&z);
    z.level = std::uint32_t(level);
    z.level_buf = piece.scratch.data();
    z.level_buf_size = std::uint32_t(piece.scratch.size());
    z.gzip_flag = IGZIP_DEFLATE;
    z.hist_bits = kWindowBits;
    if (piece.dictionary > 0 &&
        isal_deflate_set_dict(&z, piece.input.data(), std::uint32_t(piece.dictionary)) != COMP_OK) {
        return ENOMEM;
    }
    const std::span<const std::uint8_t> data = piece.Data();
    std::size_t used = piece.output.size();
    piece.output.resize(used + data.size() + data.size() / 8 + 1024);
    z.next_in = const_cast<std::uint8_t*>(data.data());
    z.avail_in = std::uint32_t(data.size());
    z.end_of_stream = piece.last ? 1 : 0;
    z.flush = piece.last ? NO_FLUSH : SYNC_FLUSH;
    for (;;) {
        z.next_out = piece.output.data() + used;
        z.avail_out = std::uint32_t(piece.output.size() - used);
        if (isal_deflate(&z) != COMP_OK) {
            return ENOMEM;
        }
        used = piece.output.size() - z.avail_out;
        // All is out once room is left over (ISA-L's own test of a finished flush).
        if (z.avail_in == 0 && z.avail_out > 0 &&
            (!piece.last || z.internal_state.state == ZSTATE_END)) {
            break;
        }
        piece.output.resize(piece.output.size() * 2);
    }
    piece.output.resize(used);
    return 0;
}

// Compresses one piece into its output: the zlib header first, a byte-aligned end (the
// stream's final block for the last piece), and its Adler-32.
int CompressPiece(Piece& piece, const PieceCoder& coder) {
    piece.output.clear();
    if (piece.first) {
        PutZlibHeader(piece.output, coder.zlibLevel);
    }
    const int error =
        coder.isal ? IsalDeflate(piece, coder.isalLevel) : ZlibDeflate(piece, coder.zlibLevel);
    const std::span<const std::uint8_t> data = piece.Data();
    piece.adler = adler32(1, data.data(), uInt(data.size()));
    return error;
}

int CompressPieceCatching(Piece& piece, const PieceCoder& coder) {
    try {
        return CompressPiece(piece, coder);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

}  // namespace

struct DeflatePieces::Work {
    PieceCoder coder;
    Emit emit;
    std::vector<Piece> slots;          // piece i lives in slots[i % size] until emitted
    std::uint64_t opened = 0;          // pieces begun so far
    std::uint64_t emitted = 0;         // pieces handed to emit so far
    bool open = false;                 // slots[(opened - 1) % size] is being filled
    std::vector<std::uint8_t> window;  // the stream's last bytes, the next piece's dictionary
    uLong adler = 1;
    int error = 0;

    std::mutex mutex;
    std::condition_variable queued;
    std::condition_variable compressed;
    std::deque<Piece*> queue;
    bool stopping = false;
    std::vector<std::jthread> threads;  // last: joined before the rest goes

    Piece& Filling() { return slots[(opened - 1) % slots.size()]; }

    void Compress() {
        for (;;) {
            Piece* piece = nullptr;
            {
                std::unique_lock lock(mutex);
                queued.wait(lock, [this] { return stopping || !queue.empty(); });
                if (stopping) {
                    return;
                }
                piece = queue.front();
                queue.pop_front();
            }
            const int failure = CompressPieceCatching(*piece, coder);
            {
                const std::lock_guard lock(mutex);
                piece->error = failure;
                piece->done = true;
            }
            compressed.notify_all();
        }
    }

    void Stop() {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
            queue.clear();
        }
        queued.notify_all();
        threads.clear();
    }

    // Hands the oldest piece not yet emitted to `emit`, once it is compressed.
    void EmitOldest() {
        Piece& piece = slots[emitted % slots.size()];
        {
            std::unique_lock lock(mutex);
            compressed.wait(lock, [&piece] { return piece.done; });
        }
        ++emitted;
        if (error == 0) {
            error = piece.error;
        }
        if (error != 0) {
            return;
        }
        adler = adler32_combine(adler, piece.adler, z_off_t(piece.Data().size()));
        if (piece.last) {
            PutBigEndian32(piece.output, adler);
        }
        error = emit(piece.output);
    }

    // Begins the next piece in the slot of the oldest, emitting that one first.
    void OpenPiece() {
        if (opened - emitted == slots.size()) {
            EmitOldest();
        }
        Piece& piece = slots[opened % slots.size()];
        piece.first = opened == 0;
        piece.last = false;
        piece.done = false;
        piece.input.reserve(kWindowBytes + kDeflatePieceBytes);
        piece.input.assign(window.begin(), window.end());
        piece.dictionary = window.size();
        ++opened;
        open = true;
    }

    void SubmitPiece(bool last) {
        Piece& piece = Filling();
        piece.last = last;
        open = false;
        const std::span<const std::uint8_t> data = piece.Data();
        const std::size_t keep = std::min(data.size(), kWindowBytes);
        window.assign(data.end() - std::ptrdiff_t(keep), data.end());
        if (threads.empty()) {
            piece.error = CompressPieceCatching(piece, coder);
            piece.done = true;
            return;
        }
        {
            const std::lock_guard lock(mutex);
            queue.push_back(&piece);
        }
        queued.notify_one();
    }
};

DeflatePieces::DeflatePieces(int level, int threads, Emit emit) : work_(std::make_unique<Work>()) {
    work_->coder = CoderFor(std::clamp(level, 0, 9));
    work_->emit = std::move(emit);
    threads = std::max(threads, 1);
    work_->slots.resize(std::size_t(threads));
    for (int i = 0; threads > 1 && i < threads; ++i) {
        try {
            work_->threads.emplace_back([work = work_.get()] { work->Compress(); });
        } catch (const std::system_error&) {
            break;  // fewer threads, or none: the caller's thread compresses
        }
    }
}

DeflatePieces::~DeflatePieces() {
    work_->Stop();
}

int DeflatePieces::Write(std::span<const std::uint8_t> bytes) {
    Work& work = *work_;
    try {
        while (work.error == 0 && !bytes.empty()) {
            if (work.open && work.Filling().Data().size() == kDeflatePieceBytes) {
                work.SubmitPiece(false);
            }
            if (!work.open) {
                work.OpenPiece();
                if (work.error != 0) {
                    break;
                }
            }
            std::vector<std::uint8_t>& input = work.Filling().input;
            const std::size_t room = kDeflatePieceBytes - work.Filling().Data().size();
            const std::size_t taken = std::min(room, bytes.size());
            input.insert(input.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(taken));
            bytes = bytes.subspan(taken);
        }
    } catch (const std::bad_alloc&) {
        work.error = ENOMEM;
    }
    return work.error;
}

int DeflatePieces::Finish() {
    Work& work = *work_;
    try {
        if (work.error == 0 && !work.open) {
            work.OpenPiece();  // an empty stream, still a whole zlib stream
        }
        if (work.error == 0) {
            work.SubmitPiece(true);
        }
    } catch (const std::bad_alloc&) {
        work.error = ENOMEM;
    }
    while (work.error == 0 && work.emitted < work.opened) {
        work.EmitOldest();
    }
    return work.error;
}

}  // namespace picture
