#include "picture/decode/webp_decoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "picture/decode/area_reducer.h"
#include "picture/decode/byte_reader.h"
#include "picture/decode/decode_limits.h"

namespace picture::decode {
namespace {

constexpr std::size_t kRiffHeaderSize = 12;

struct DemuxDelete {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DemuxDelete>;

struct FrameIterator {
    WebPIterator iter{};
    ~FrameIterator() { WebPDemuxReleaseIterator(&iter); }
};

// A frame's bitstream of frameWidth x frameHeight, decoded at width x height (libwebp's own
// area-averaging rescaler reduces it as it decodes) into `image` with its top left corner at
// (left, top), alpha composed over white. The caller has checked that the frame fits.
bool DecodeInto(std::span<const std::uint8_t> bitstream, int frameWidth, int frameHeight, int width,
                int height, int left, int top, Image& image) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(bitstream.data(), bitstream.size(), &config.input) != VP8_STATUS_OK ||
        config.input.width != frameWidth || config.input.height != frameHeight) {
        return false;
    }
    if (width != frameWidth || height != frameHeight) {
        config.options.use_scaling = 1;
        config.options.scaled_width = width;
        config.options.scaled_height = height;
    }
    const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
    std::uint8_t* corner = image.rgb.data() + top * stride + static_cast<std::size_t>(left) * 3;
    WebPDecBuffer& out = config.output;
    out.is_external_memory = 1;
    if (!config.input.has_alpha) {
        // Opaque: straight into the picture's rows.
        out.colorspace = MODE_RGB;
        out.u.RGBA.rgba = corner;
        out.u.RGBA.stride = static_cast<int>(stride);
        out.u.RGBA.size = (height - 1) * stride + static_cast<std::size_t>(width) * 3;
        return WebPDecode(bitstream.data(), bitstream.size(), &config) == VP8_STATUS_OK;
    }
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> rgba(row_bytes * height);
    out.colorspace = MODE_RGBA;
    out.u.RGBA.rgba = rgba.data();
    out.u.RGBA.stride = static_cast<int>(row_bytes);
    out.u.RGBA.size = rgba.size();
    if (WebPDecode(bitstream.data(), bitstream.size(), &config) != VP8_STATUS_OK) {
        return false;
    }
    const std::uint8_t* src = rgba.data();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* to = corner + y * stride;
        for (int x = 0; x < width; ++x, src += 4, to += 3) {
            to[0] = OverWhite(src[0], src[3]);
            to[1] = OverWhite(src[1], src[3]);
            to[2] = OverWhite(src[2], src[3]);
        }
    }
    return true;
}

// What decoding a width x height frame takes besides the picture: the RGBA copy composed over
// white when it has alpha (at the size decoded), and libwebp's own buffers: a lossless frame is
// decoded into a whole-picture ARGB buffer first (plus some rows of cache); a lossy one keeps
// rows of macroblocks, and its alpha plane whole, twice over while that plane is itself
// decoded; a rescaled one rows of sums besides.
std::uint64_t WorkBytes(std::span<const std::uint8_t> bitstream, std::uint64_t width,
                        std::uint64_t height, FaceSize decoded) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bitstream.data(), bitstream.size(), &features) != VP8_STATUS_OK) {
        return 0;  // refused by the decoding itself
    }
    const std::uint64_t pixels = width * height;
    const std::uint64_t decodedPixels =
        std::uint64_t(decoded.width) * std::uint64_t(decoded.height);
    std::uint64_t work = features.has_alpha ? decodedPixels * 4 : 0;
    if (decodedPixels != pixels) {
        work += (width + std::uint64_t(decoded.width)) * 4 * 8 * 2;
    }
    constexpr int kLossless = 2;
    if (features.format == kLossless) {
        work += pixels * 4 + width * 4 * 32;
    } else {
        work += width * 64 * 4 + (features.has_alpha ? pixels * 2 : 0);
    }
    return work;
}

// The file up to the end of its first animation frame. The demuxer indexes every frame it is
// given, and only the first is shown: a file of millions of tiny frames costs no more than one.
std::span<const std::uint8_t> UpToFirstFrame(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    if (!reader.Skip(kRiffHeaderSize)) {
        return bytes;
    }
    std::span<const std::uint8_t> tag;
    std::uint32_t size = 0;
    while (reader.ReadBytes(4, tag) && reader.ReadU32LE(size)) {
        const std::uint64_t padded = std::uint64_t{size} + (size & 1);
        if (std::memcmp(tag.data(), "ANMF", 4) == 0) {
            return bytes.first(std::min<std::uint64_t>(reader.Position() + padded, bytes.size()));
        }
        if (!reader.Skip(padded)) {
            break;
        }
    }
    return bytes;
}

// An animation shows as its first frame on a clear (here white) canvas.
bool DecodeFirstFrame(std::span<const std::uint8_t> bytes, Image& image) {
    // A file shorter than its RIFF header says has lost frames or its end: refused like any
    // other picture cut short, though the first frame may be whole.
    if (bytes.size() < kRiffHeaderSize || LoadU32LE(bytes.data() + 4) > bytes.size() - 8) {
        return false;
    }
    const std::span<const std::uint8_t> head = UpToFirstFrame(bytes);
    const WebPData data{head.data(), head.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    Demuxer demux(WebPDemuxPartial(&data, &state));
    if (!demux || state < WEBP_DEMUX_PARSED_HEADER) {
        return false;
    }
    const std::int64_t width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const std::int64_t height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    FrameIterator frame;
    if (!SizeAllowed(width, height) || !WebPDemuxGetFrame(demux.get(), 1, &frame.iter)) {
        return false;
    }
    const WebPIterator& it = frame.iter;
    if (!it.complete || it.x_offset < 0 || it.y_offset < 0 || it.width <= 0 || it.height <= 0 ||
        it.x_offset + std::int64_t{it.width} > width ||
        it.y_offset + std::int64_t{it.height} > height ||
        !AllocateImage(image, width, height,
                       WorkBytes({it.fragment.bytes, it.fragment.size}, it.width, it.height,
                                 {it.width, it.height}))) {
        return false;
    }
    return DecodeInto({it.fragment.bytes, it.fragment.size}, it.width, it.height, it.width,
                      it.height, it.x_offset, it.y_offset, image);
}

bool Decode(std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
        return false;
    }
    if (features.has_animation) {
        return DecodeFirstFrame(bytes, image);
    }
    // The size from the headers alone first: nothing is allocated for a lying one. A still
    // picture is decoded at twice its face's size (or its own when smaller), from where the
    // final scaler filters as it would from the whole picture.
    if (!SizeAllowed(features.width, features.height)) {
        return false;
    }
    const FaceSize kept = ReductionSize(features.width, features.height, face);
    return AllocateImage(image, kept.width, kept.height,
                         WorkBytes(bytes, features.width, features.height, kept)) &&
           DecodeInto(bytes, features.width, features.height, kept.width, kept.height, 0, 0, image);
}

}  // namespace

bool IsWebp(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kRiffHeaderSize && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

bool DecodeWebp(std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    return DecodeOrEmpty(image, [&] { return IsWebp(bytes) && Decode(bytes, image, face); });
}

}  // namespace picture::decode
