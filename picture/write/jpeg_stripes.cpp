#include "picture/write/jpeg_stripes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "picture/write/format_writers.h"

namespace picture {
namespace {

// One row of 4:2:0 blocks: luminance in 16 x 16 pixels, colour at half resolution.
constexpr int kBlockSide = 16;
// Smaller pictures are encoded as one stream, with Huffman tables made for them (a few percent
// smaller); from here on the threads save more time than the tables save bytes.
constexpr std::int64_t kStripedFromPixels = std::int64_t(4) << 20;
// About this many pixels a stripe: enough stripes for every core to keep busy while the picture
// is still being drawn, few enough that a stripe's headers and restart marker cost nothing.
constexpr std::int64_t kStripePixels = std::int64_t(1) << 20;
// The restart interval is a 16-bit count of blocks.
constexpr int kMaxRestartInterval = 65535;

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfFrame = 0xC0;  // baseline
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kFirstRestart = 0xD0;
constexpr int kRestartMarkers = 8;
constexpr std::array<std::uint8_t, 2> kEnd = {kMarker, kEndOfImage};
// libjpeg's largest side; a taller picture is left to the one stream, which refuses it.
constexpr int kMaxSide = 65500;

int BlocksAcross(int width) {
    return (width + kBlockSide - 1) / kBlockSide;
}

// Keeps what the encoder writes in memory.
class VectorSink : public ByteSink {
  public:
    using ByteSink::Write;
    int Write(std::span<const std::span<const std::uint8_t>> pieces) override {
        try {
            for (const auto& piece : pieces) {
                bytes.insert(bytes.end(), piece.begin(), piece.end());
            }
        } catch (const std::bad_alloc&) {
            return ENOMEM;
        }
        return 0;
    }
    std::vector<std::uint8_t> bytes;
};

// Where a stripe's own JPEG has its frame header (SOF), and where its headers end and its coded
// blocks begin (just after the scan header). The coded blocks run to the end-of-image marker.
struct StripeLayout {
    std::size_t frameAt = 0;
    std::size_t dataAt = 0;
};

bool ReadStripeLayout(const std::vector<std::uint8_t>& jpeg, StripeLayout& layout) {
    if (jpeg.size() < 4 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage ||
        jpeg[jpeg.size() - 2] != kMarker || jpeg.back() != kEndOfImage) {
        return false;
    }
    bool framed = false;
    for (std::size_t at = 2; at + 4 <= jpeg.size();) {
        if (jpeg[at] != kMarker) {
            return false;
        }
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker == kStartOfFrame && length >= 7) {
            layout.frameAt = at;
            framed = true;
        }
        at += 2 + length;
        if (marker == kStartOfScan) {
            layout.dataAt = at;
            return framed && at + 2 <= jpeg.size();
        }
    }
    return false;
}

struct Stripe {
    std::vector<std::uint8_t> bytes;
    WriteResult result;
    bool ready = false;
};

// The stripes and who encodes which. The writing thread lets a stripe be taken once its rows
// are there to read, at most `window` ahead of the one it writes next.
struct StripeWork {
    StripeWork(const Canvas& canvas, int quality, int stripeRows)
        : canvas(canvas), quality(quality), stripeRows(stripeRows) {}

    const Canvas& canvas;
    int quality;
    int stripeRows;
    std::vector<Stripe> stripes;

    std::mutex mutex;
    std::condition_variable changed;
    int allowed = 0;  // stripes whose rows may be read
    int taken = 0;    // stripes a thread has begun
    bool stop = false;

    int FirstRow(int s) const { return s * stripeRows; }
    int EndRow(int s) const { return std::min(FirstRow(s + 1), canvas.Height()); }

    // Each stripe is a picture of its own with the standard tables, its header naming one
    // stripe as the restart interval: it holds one interval, so libjpeg writes no marker in it.
    void Encode(int s) {
        VectorSink sink;
        const int interval = BlocksAcross(canvas.Width()) * (stripeRows / kBlockSide);
        stripes[s].result = EncodeJpegRows(
            canvas, {FirstRow(s), EndRow(s) - FirstRow(s), quality, false, interval}, sink, {});
        stripes[s].bytes = std::move(sink.bytes);
    }

    // Takes the next stripe allowed and encodes it; false when there is none.
    bool EncodeNext(std::unique_lock<std::mutex>& lock) {
        if (taken >= allowed) {
            return false;
        }
        const int s = taken++;
        lock.unlock();
        Encode(s);
        lock.lock();
        stripes[s].ready = true;
        changed.notify_all();
        return true;
    }

    void Help() {
        std::unique_lock lock(mutex);
        while (!stop) {
            if (!EncodeNext(lock)) {
                changed.wait(lock);
            }
        }
    }
};

// Ends the helping threads however the writing ends; declared after them, so it runs first.
struct StopOnExit {
    StripeWork& work;
    ~StopOnExit() {
        {
            std::lock_guard lock(work.mutex);
            work.stop = true;
        }
        work.changed.notify_all();
    }
};

}  // namespace

int JpegStripeRows(int width, int height) {
    if (std::int64_t(width) * height < kStripedFromPixels || height > kMaxSide ||
        BlocksAcross(width) > kMaxRestartInterval) {
        return 0;
    }
    const std::int64_t blockRowPixels = std::int64_t(width) * kBlockSide;
    const std::int64_t wanted = (kStripePixels + blockRowPixels - 1) / blockRowPixels;
    const std::int64_t blockRows =
        std::clamp<std::int64_t>(wanted, 1, kMaxRestartInterval / BlocksAcross(width));
    const int rows = int(blockRows) * kBlockSide;
    return rows < height ? rows : 0;
}

WriteResult WriteJpegStripes(const Canvas& canvas, int quality, int stripeRows, int threads,
                             ByteSink& sink, const RowHooks& hooks) {
    const int count = (canvas.Height() + stripeRows - 1) / stripeRows;
    StripeWork work(canvas, quality, stripeRows);
    try {
        work.stripes.resize(std::size_t(count));
    } catch (const std::bad_alloc&) {
        return SinkFailure(ENOMEM);
    }
    // This thread encodes too, between writing stripes.
    std::vector<std::jthread> helpers;
    StopOnExit stopOnExit{work};
    try {
        for (int i = 1; i < threads; ++i) {
            helpers.emplace_back([&work] { work.Help(); });
        }
    } catch (const std::exception&) {
        // Fewer threads (or none): the stripes are encoded all the same.
    }
    const int window = 2 * std::max(threads, 1);
    int allowed = 0;
    std::vector<std::uint8_t> header;
    std::array<std::uint8_t, 2> restart = {kMarker, kFirstRestart};
    for (int s = 0; s < count; ++s) {
        // Let the next stripes be encoded as soon as their rows are drawn.
        while (allowed < std::min(count, s + window)) {
            hooks.Need(work.EndRow(allowed));
            ++allowed;
            {
                std::lock_guard lock(work.mutex);
                work.allowed = allowed;
            }
            work.changed.notify_all();
        }
        Stripe& stripe = work.stripes[std::size_t(s)];
        {
            std::unique_lock lock(work.mutex);
            while (!stripe.ready) {
                if (!work.EncodeNext(lock)) {
                    work.changed.wait(lock);
                }
            }
        }
        if (!stripe.result.ok) {
            return stripe.result;
        }
        StripeLayout layout;
        if (!ReadStripeLayout(stripe.bytes, layout)) {
            return {false, "JPEG encoder: a stripe came out without its headers"};
        }
        const std::span<const std::uint8_t> bytes(stripe.bytes);
        std::array<std::span<const std::uint8_t>, 3> pieces;
        std::size_t used = 0;
        if (s == 0) {
            // The first stripe's headers stand for the whole picture, with its full height.
            try {
                header.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(layout.dataAt));
            } catch (const std::bad_alloc&) {
                return SinkFailure(ENOMEM);
            }
            header[layout.frameAt + 5] = std::uint8_t(canvas.Height() >> 8);
            header[layout.frameAt + 6] = std::uint8_t(canvas.Height());
            pieces[used++] = header;
        } else {
            restart[1] = std::uint8_t(kFirstRestart + (s - 1) % kRestartMarkers);
            pieces[used++] = restart;
        }
        pieces[used++] = bytes.subspan(layout.dataAt, bytes.size() - 2 - layout.dataAt);
        if (s + 1 == count) {
            pieces[used++] = kEnd;
        }
        if (const int error = sink.Write(std::span(pieces.data(), used)); error != 0) {
            return SinkFailure(error);
        }
        hooks.Done(work.FirstRow(s), work.EndRow(s));
        std::vector<std::uint8_t>().swap(stripe.bytes);
    }
    return {true, {}};
}

}  // namespace picture
