#include "picture/write/deep_zoom.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

// jpeglib.h expects FILE and size_t to be declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

namespace picture {
namespace {

namespace fs = std::filesystem;

// One level of the pyramid and the rows of it that have come so far.
struct Level {
    int number = 0;
    int width = 0;
    int height = 0;
    int rowsIn = 0;       // rows [0, rowsIn) have come
    int nextTileRow = 0;  // the first row of tiles not yet encoded
    // The full-size level's rows are the canvas's; a smaller level keeps its latest rows in a
    // ring: a band of tiles with its overlaps, and the half band that comes before it is cut.
    const Canvas* canvas = nullptr;
    std::vector<std::uint8_t> ring;
    int ringRows = 0;

    std::size_t RowBytes() const { return std::size_t(width) * 3; }
    const std::uint8_t* Row(int y) const {
        return canvas != nullptr ? canvas->Row(y)
                                 : ring.data() + std::size_t(y % ringRows) * RowBytes();
    }
    std::uint8_t* Slot(int y) { return ring.data() + std::size_t(y % ringRows) * RowBytes(); }
};

// A row of the smaller level from two rows (`lower` null past the bottom) of `width` pixels of
// the level above: each pixel the mean of the 2 x 2 (or fewer, at an edge) above it, rounded
// half up. `means` has room for `width` pixels.
void Shrink(const std::uint8_t* __restrict upper, const std::uint8_t* __restrict lower, int width,
            std::uint8_t* __restrict out, std::uint8_t* __restrict means) {
    const int pairs = width / 2;
    if (pairs > 0) {
        // The mean of each byte with the one a pixel to its right, for every byte (the compiler
        // makes it a vector loop), then every other pixel's of them.
        const int bytes = pairs * 6 - 3;
        if (lower != nullptr) {
            for (int i = 0; i < bytes; ++i) {
                means[i] =
                    std::uint8_t((upper[i] + upper[i + 3] + lower[i] + lower[i + 3] + 2) >> 2);
            }
        } else {
            for (int i = 0; i < bytes; ++i) {
                means[i] = std::uint8_t((upper[i] + upper[i + 3] + 1) >> 1);
            }
        }
        for (int p = 0; p + 1 < pairs; ++p) {
            std::memcpy(out + 3 * p, means + 6 * p, 4);  // its fourth byte is the next pixel's
        }
        std::memcpy(out + 3 * (pairs - 1), means + 6 * (pairs - 1), 3);
    }
    if (width % 2 != 0) {
        const int x = pairs * 3;
        for (int c = 0; c < 3; ++c) {
            out[x + c] = lower != nullptr
                             ? std::uint8_t((upper[2 * x + c] + lower[2 * x + c] + 1) >> 1)
                             : upper[2 * x + c];
        }
    }
}

// One thread's JPEG encoder, kept from tile to tile with its settings and its output buffer.
// What must outlive a longjmp out of libjpeg lives here, outside EncodeTile's frame.
struct TileEncoder {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf jump;
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;  // the last tile's bytes
    bool created = false;
    std::vector<std::uint8_t> means;  // the 2 x 2 means of a tile's row

    TileEncoder() = default;
    TileEncoder(const TileEncoder&) = delete;
    TileEncoder& operator=(const TileEncoder&) = delete;
    ~TileEncoder() { Destroy(); }
    void Destroy() {
        if (created) {
            jpeg_destroy_compress(&cinfo);
            created = false;
        }
    }
};

TileEncoder& EncoderOf(j_compress_ptr cinfo) {
    return *static_cast<TileEncoder*>(cinfo->client_data);
}

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    std::longjmp(EncoderOf(reinterpret_cast<j_compress_ptr>(cinfo)).jump, 1);
}

void StartBuffer(j_compress_ptr cinfo) {
    TileEncoder& e = EncoderOf(cinfo);
    cinfo->dest->next_output_byte = e.bytes.data();
    cinfo->dest->free_in_buffer = e.bytes.size();
}

// The buffer is full: twice as much, the bytes so far kept (an allocation failure ends the tile
// through OnJpegError's longjmp, which std::bad_alloc must not cross: it is caught here).
boolean GrowBuffer(j_compress_ptr cinfo) {
    TileEncoder& e = EncoderOf(cinfo);
    const std::size_t used = e.bytes.size();
    bool grown = true;
    try {
        e.bytes.resize(used * 2);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown) {
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    }
    cinfo->dest->next_output_byte = e.bytes.data() + used;
    cinfo->dest->free_in_buffer = e.bytes.size() - used;
    return TRUE;
}

void EndBuffer(j_compress_ptr cinfo) {
    TileEncoder& e = EncoderOf(cinfo);
    e.size = e.bytes.size() - cinfo->dest->free_in_buffer;
}

// Encodes `height` rows of `width` BGR pixels as a JPEG into e.bytes (its first e.size bytes);
// false with the `reason`.
bool EncodeTile(TileEncoder& e, const std::uint8_t* const* rows, int width, int height, int quality,
                std::string& reason) {
    if (setjmp(e.jump) != 0) {
        char message[JMSG_LENGTH_MAX] = {};
        (*e.cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&e.cinfo), message);
        reason = std::string("JPEG encoder: ") + message;
        e.Destroy();
        return false;
    }
    if (!e.created) {
        e.cinfo.err = jpeg_std_error(&e.errors);
        e.errors.error_exit = OnJpegError;
        e.cinfo.client_data = &e;
        jpeg_create_compress(&e.cinfo);
        e.created = true;
        e.destination.init_destination = StartBuffer;
        e.destination.empty_output_buffer = GrowBuffer;
        e.destination.term_destination = EndBuffer;
        e.cinfo.dest = &e.destination;
        e.cinfo.input_components = 3;
        e.cinfo.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&e.cinfo);
        jpeg_set_quality(&e.cinfo, quality, TRUE);  // colour at 4:2:0, libjpeg's default
        // The fast transform takes 15% less time, for 0.2 dB less at quality 80; at high
        // qualities its rounding outgrows the quantisation's.
        e.cinfo.dct_method = quality < 90 ? JDCT_IFAST : JDCT_ISLOW;
        if (e.bytes.empty()) {
            e.bytes.resize(std::size_t(128) << 10);
        }
    }
    e.cinfo.image_width = JDIMENSION(width);
    e.cinfo.image_height = JDIMENSION(height);
    jpeg_start_compress(&e.cinfo, TRUE);
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        jpeg_write_scanlines(&e.cinfo, const_cast<JSAMPARRAY>(rows + e.cinfo.next_scanline),
                             e.cinfo.image_height - e.cinfo.next_scanline);
    }
    jpeg_finish_compress(&e.cinfo);
    return true;
}

// Writes `bytes` as the new file `path`; 0 or the errno that stopped it.
int WriteNewFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            const int error = put < 0 ? errno : EIO;
            ::close(fd);
            return error;
        }
        done += std::size_t(put);
    }
    return ::close(fd) == 0 ? 0 : errno;
}

// The cutting threads go by a name of their own, apart from the picture's in a profile.
void NameThread() {
    ::pthread_setname_np(::pthread_self(), "mosaro-tiles");
}

}  // namespace

int DeepZoomLevelCount(int width, int height) {
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side = (side + 1) / 2) {
        ++levels;
    }
    return levels;
}

std::string DeepZoomDescriptor(int width, int height, const DeepZoomLayout& layout) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Image xmlns=\"http://schemas.microsoft.com/deepzoom/2008\" Format=\"jpeg\" "
           "Overlap=\"" +
           std::to_string(layout.overlap) + "\" TileSize=\"" + std::to_string(layout.tileSize) +
           "\">\n  <Size Width=\"" + std::to_string(width) + "\" Height=\"" +
           std::to_string(height) + "\"/>\n</Image>\n";
}

struct DeepZoomCutter::Work {
    fs::path folder;
    DeepZoomLayout layout;
    int threads = 1;
    Canvas* canvas = nullptr;
    std::vector<Level> levels;          // by number: the full-size level last
    std::vector<TileEncoder> encoders;  // one for each thread encoding tiles

    std::mutex mutex;
    std::condition_variable changed;
    int written = 0;  // rows [0, written) handed over
    bool ended = false;
    bool allWritten = false;
    std::jthread follower;

    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    WriteResult result{true, {}, 0};

    void Fail(std::string reason, int error = 0) {
        const std::lock_guard lock(failureMutex);
        if (!failed.exchange(true)) {
            result = {false, std::move(reason), error};
        }
    }

    // The tiles of band `tileRow` of the level, its rows all come; each tile's own pixels (its
    // part without the overlaps) then make the smaller level's pixels below them, while they
    // are at hand in the cache.
    void EncodeBand(const Level& level, int tileRow) {
        const int size = layout.tileSize, overlap = layout.overlap;
        const int top = std::max(0, tileRow * size - overlap);
        const int bottom = std::min(level.height, (tileRow + 1) * size + overlap);
        const int ownTop = tileRow * size, ownBottom = std::min(level.height, ownTop + size);
        const int columns = (level.width + size - 1) / size;
        Level* smaller = level.number > 0 ? &levels[std::size_t(level.number) - 1] : nullptr;
        const fs::path levelFolder = folder / std::to_string(level.number);
        std::atomic<int> next{0};
        const auto encode = [&](TileEncoder& encoder) {
            std::vector<const std::uint8_t*> rows(std::size_t(bottom - top));
            for (int column = next++; column < columns && !failed; column = next++) {
                const int left = std::max(0, column * size - overlap);
                const int right = std::min(level.width, (column + 1) * size + overlap);
                for (int y = top; y < bottom; ++y) {
                    rows[std::size_t(y - top)] = level.Row(y) + std::size_t(left) * 3;
                }
                std::string reason;
                if (!EncodeTile(encoder, rows.data(), right - left, bottom - top, layout.quality,
                                reason)) {
                    Fail(reason);
                    return;
                }
                const fs::path path = levelFolder / (std::to_string(column) + "_" +
                                                     std::to_string(tileRow) + ".jpeg");
                if (const int error = WriteNewFile(path, {encoder.bytes.data(), encoder.size});
                    error != 0) {
                    Fail("cannot write " + path.string() + ": " + std::strerror(error), error);
                    return;
                }
                if (smaller == nullptr) {
                    continue;
                }
                // The tile size is even: each pair of rows and of columns lies in one tile.
                const int ownLeft = column * size;
                const int ownWidth = std::min(level.width, ownLeft + size) - ownLeft;
                for (int y = ownTop; y < ownBottom; y += 2) {
                    Shrink(level.Row(y) + std::size_t(ownLeft) * 3,
                           y + 1 < level.height ? level.Row(y + 1) + std::size_t(ownLeft) * 3
                                                : nullptr,
                           ownWidth, smaller->Slot(y / 2) + std::size_t(ownLeft / 2) * 3,
                           encoder.means.data());
                }
            }
        };
        std::vector<std::jthread> helpers;
        try {
            for (int t = 1; t < std::min(threads, columns); ++t) {
                helpers.emplace_back([&encode, &encoder = encoders[std::size_t(t)]] {
                    NameThread();
                    encode(encoder);
                });
            }
        } catch (const std::system_error&) {
            // Fewer threads: the tiles are shared among those there are.
        }
        encode(encoders[0]);
    }

    // Encodes every band of the level whose rows have all come, each making a half band of
    // the smaller level, whose bands are then encoded as theirs come.
    void Advance(int number) {
        Level& level = levels[std::size_t(number)];
        const int size = layout.tileSize;
        // The last rows can end two bands: the one above reaches into them by the overlap.
        while (!failed && level.nextTileRow * size < level.height &&
               level.rowsIn >=
                   std::min(level.height, (level.nextTileRow + 1) * size + layout.overlap)) {
            const int band = level.nextTileRow++;
            EncodeBand(level, band);
            if (number > 0 && !failed) {
                Level& smaller = levels[std::size_t(number) - 1];
                smaller.rowsIn = (std::min(level.height, (band + 1) * size) + 1) / 2;
                Advance(number - 1);
            }
        }
    }

    // The first canvas row still to be read: the next band of tiles, with its overlap.
    int CanvasRowsNeededFrom() const {
        const Level& top = levels.back();
        return std::max(0, top.nextTileRow * layout.tileSize - layout.overlap);
    }

    void Follow() {
        const int height = canvas->Height();
        int released = 0;
        for (;;) {
            int until = 0;
            bool stop = false;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return written > levels.back().rowsIn || ended; });
                until = ended && allWritten ? height : written;
                stop = ended;
            }
            Level& top = levels.back();
            if (until > top.rowsIn && !failed) {
                top.rowsIn = until;
                Advance(top.number);
                const int needed = CanvasRowsNeededFrom();
                canvas->ReleaseRows(released, needed);
                released = std::max(released, needed);
            }
            if (failed) {
                // Nothing more is read: each band goes back as the writer is done with it.
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return written > released || ended; });
                canvas->ReleaseRows(released, written);
                released = written;
                if (ended) {
                    return;
                }
                continue;
            }
            if (stop || top.rowsIn == height) {
                return;
            }
        }
    }
};

DeepZoomCutter::DeepZoomCutter(fs::path levelsFolder, const DeepZoomLayout& layout, int threads)
    : work_(std::make_unique<Work>()) {
    work_->folder = std::move(levelsFolder);
    work_->layout = layout;
    work_->threads = std::max(threads, 1);
    work_->encoders = std::vector<TileEncoder>(std::size_t(work_->threads));
    for (TileEncoder& encoder : work_->encoders) {
        encoder.means.resize(std::size_t(layout.tileSize) * 3);
    }
}

DeepZoomCutter::~DeepZoomCutter() {
    if (work_->follower.joinable()) {
        End(false);
    }
}

void DeepZoomCutter::Begin(Canvas& canvas) {
    Work& work = *work_;
    work.canvas = &canvas;
    const int count = DeepZoomLevelCount(canvas.Width(), canvas.Height());
    // A band of tiles with its overlaps, and the half band that comes before it is cut.
    const int ringRows = work.layout.tileSize + work.layout.tileSize / 2 + 2 * work.layout.overlap;
    std::error_code error;
    fs::create_directory(work.folder, error);
    try {
        work.levels.resize(std::size_t(count));
        int width = canvas.Width(), height = canvas.Height();
        for (int number = count - 1; number >= 0; --number) {
            Level& level = work.levels[std::size_t(number)];
            level.number = number;
            level.width = width;
            level.height = height;
            if (number == count - 1) {
                level.canvas = &canvas;
            } else {
                level.ringRows = std::min(ringRows, height);
                level.ring.resize(level.RowBytes() * std::size_t(level.ringRows));
            }
            if (!error) {
                fs::create_directory(work.folder / std::to_string(number), error);
            }
            width = (width + 1) / 2;
            height = (height + 1) / 2;
        }
    } catch (const std::bad_alloc&) {
        work.Fail("the tiles' rows do not fit in memory", ENOMEM);
    }
    if (error) {
        work.Fail(
            "cannot make the tiles' folders in " + work.folder.string() + ": " + error.message(),
            error.value());
    }
    if (work.failed) {
        return;
    }
    try {
        work.follower = std::jthread([&work] {
            NameThread();
            work.Follow();
        });
    } catch (const std::system_error&) {
        work.Fail("no thread to cut the tiles on", EAGAIN);
    }
}

void DeepZoomCutter::RowsWritten(int firstRow, int endRow) {
    Work& work = *work_;
    if (!work.follower.joinable()) {
        // Nobody follows: the rows go back at once, as without tiles.
        if (work.canvas != nullptr) {
            work.canvas->ReleaseRows(firstRow, endRow);
        }
        return;
    }
    {
        const std::lock_guard lock(work.mutex);
        // Writers hand rows over top down (BMP all at once), bands sometimes again.
        if (firstRow <= work.written) {
            work.written = std::max(work.written, endRow);
        }
    }
    work.changed.notify_all();
}

void DeepZoomCutter::End(bool written) {
    Work& work = *work_;
    {
        const std::lock_guard lock(work.mutex);
        work.ended = true;
        work.allWritten = written;
    }
    work.changed.notify_all();
    if (work.follower.joinable()) {
        work.follower.join();
    }
    if (!written) {
        work.Fail("the picture was not written");
    }
}

WriteResult DeepZoomCutter::Result() const {
    const std::lock_guard lock(work_->failureMutex);
    return work_->result;
}

}  // namespace picture
