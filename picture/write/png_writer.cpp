#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "picture/write/deflate_pieces.h"
#include "picture/write/format_writers.h"
#include "picture/write/png_filter.h"

namespace picture {
namespace {

constexpr int kBandRows = 64;
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kFilterNone = 0;
constexpr std::uint8_t kFilterPaeth = 4;

void PutBigEndian32(std::uint8_t* to, std::uint32_t value) {
    to[0] = std::uint8_t(value >> 24);
    to[1] = std::uint8_t(value >> 16);
    to[2] = std::uint8_t(value >> 8);
    to[3] = std::uint8_t(value);
}

// One chunk: its length, type, data and the CRC of type and data.
int WriteChunk(ByteSink& sink, const char (&type)[5], std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, 8> head{};
    PutBigEndian32(head.data(), std::uint32_t(data.size()));
    std::memcpy(head.data() + 4, type, 4);
    uLong crc = crc32(0, head.data() + 4, 4);
    if (!data.empty()) {  // zlib takes a null buffer as a request for the initial value
        crc = crc32(crc, data.data(), uInt(data.size()));
    }
    std::array<std::uint8_t, 4> tail{};
    PutBigEndian32(tail.data(), std::uint32_t(crc));
    const std::span<const std::uint8_t> parts[] = {head, data, tail};
    return sink.Write(parts);
}

int WriteSignatureAndHeader(ByteSink& sink, const Canvas& canvas) {
    if (const int error = sink.Write(kSignature); error != 0) {
        return error;
    }
    std::array<std::uint8_t, 13> header{};
    PutBigEndian32(header.data(), std::uint32_t(canvas.Width()));
    PutBigEndian32(header.data() + 4, std::uint32_t(canvas.Height()));
    header[8] = 8;  // bits per sample
    header[9] = 2;  // truecolour: RGB
    // compression, filter method and interlace stay 0: deflate, adaptive filters, none
    return WriteChunk(sink, "IHDR", header);
}

int CompressThreads(int asked) {
    if (asked > 0) {
        return asked;
    }
    return std::max(int(std::thread::hardware_concurrency()), 1);
}

}  // namespace

WriteResult WritePngPicture(const Canvas& canvas, const PictureSettings& settings, ByteSink& sink,
                            const RowHooks& rows) {
    const std::size_t rowBytes = std::size_t(canvas.Width()) * 3;
    // Each row in PNG's RGB order (the canvas is BGR), the one above it, and the filtered row
    // with its filter type in front.
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> above;
    std::vector<std::uint8_t> filtered;
    try {
        row.resize(rowBytes);
        above.resize(rowBytes);
        filtered.resize(rowBytes + 1);
    } catch (const std::bad_alloc&) {
        return SinkFailure(ENOMEM);
    }
    if (const int error = WriteSignatureAndHeader(sink, canvas); error != 0) {
        return SinkFailure(error);
    }
    // Paeth alone, not the best of five filters per row: on a group of photographs it makes files
    // within 0.1% of the same size, and trying every filter costs a quarter of the whole write.
    // Stored data gains nothing from a filter.
    const bool paeth = settings.pngLevel > 0;
    filtered[0] = paeth ? kFilterPaeth : kFilterNone;
    DeflatePieces deflate(settings.pngLevel, CompressThreads(settings.threads),
                          [&sink](std::span<const std::uint8_t> compressed) {
                              return WriteChunk(sink, "IDAT", compressed);
                          });
    int error = 0;
    for (int y = 0; error == 0 && y < canvas.Height(); ++y) {
        if (y % kBandRows == 0) {
            rows.Need(std::min(y + kBandRows, canvas.Height()));
        }
        BgrToRgb(canvas.Row(y), row.data(), std::size_t(canvas.Width()));
        if (paeth) {
            PaethFilter(row.data(), above.data(), filtered.data() + 1, rowBytes);
        } else {
            std::memcpy(filtered.data() + 1, row.data(), rowBytes);
        }
        row.swap(above);
        // The rows are in the piece being filled now: the canvas's are read no more.
        if ((y + 1) % kBandRows == 0 || y + 1 == canvas.Height()) {
            rows.Done(y / kBandRows * kBandRows, y + 1);
        }
        error = deflate.Write(filtered);
    }
    if (error == 0) {
        error = deflate.Finish();
    }
    if (error == 0) {
        error = WriteChunk(sink, "IEND", {});
    }
    return error == 0 ? WriteResult{true, {}} : SinkFailure(error);
}

}  // namespace picture
