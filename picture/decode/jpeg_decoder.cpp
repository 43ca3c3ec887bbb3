#include "picture/decode/jpeg_decoder.h"

#include <algorithm>
#include <csetjmp>
#include <new>
#include <vector>

// jpeglib.h expects FILE and size_t to be declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

#include "picture/avatar_scaler.h"
#include "picture/decode/decode_limits.h"

namespace picture::decode {
namespace {

// libjpeg's own working memory: enough for a progressive picture at the size limit with
// 4:2:0 sampling; a file that needs more fails cleanly instead of swapping.
constexpr long kMaxLibraryMemory = 256L * 1024 * 1024;
// Real progressive files have around ten scans; thousands of tiny scans are a slow-down
// attack, each scan being a pass over the whole coefficient buffer.
constexpr int kMaxScans = 256;
// Stray bytes between markers are common and harmless; an endless stream of them is not.
constexpr int kMaxWarnings = 64;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int warnings;
};

// The default handler calls exit(). Leave libjpeg (C frames only) by longjmp back to
// DecodeJpeg, whose live locals are all trivially destructible at that point.
[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(errors->jump, 1);
}

void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) {
        return;  // trace messages
    }
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    // A file cut short, or a scan broken off by a marker, decodes as grey padding: better no
    // avatar than half of one, and no cost of a huge frame for a few bytes of scan.
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || ++errors->warnings > kMaxWarnings) {
        std::longjmp(errors->jump, 1);
    }
}

void OnJpegProgress(j_common_ptr cinfo) {
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxScans) {
        auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::longjmp(errors->jump, 1);
    }
}

// CMYK as Adobe writes it (inverted) or plain, into RGB: the ink left after black.
void CmykRowToRgb(const JSAMPLE* cmyk, std::uint8_t* rgb, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        rgb[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
        rgb[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        rgb[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    }
}

bool AllocateRow(std::vector<JSAMPLE>& row, std::size_t size) {
    try {
        row.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// What decoding takes besides the picture, from the header: a progressive (or multi-scan)
// file keeps every coefficient of the picture, 128 bytes a block, up to libjpeg's own memory
// cap, past which it fails; every file needs some rows of samples per component for
// upsampling and colour conversion (a few MCU rows of 16 lines at most), and a CMYK one a row
// of its own.
std::uint64_t WorkBytes(jpeg_decompress_struct& cinfo, bool cmyk) {
    std::uint64_t coefficients = 0;
    std::uint64_t rows = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        coefficients += std::uint64_t(component.width_in_blocks) * component.height_in_blocks *
                        DCTSIZE2 * sizeof(JCOEF);
        rows += std::uint64_t(component.width_in_blocks) * DCTSIZE * 4 * 16;
    }
    if (!jpeg_has_multiple_scans(&cinfo)) {
        coefficients = 0;
    }
    const std::uint64_t row = cmyk ? std::uint64_t(cinfo.image_width) * 4 : 0;
    return std::min<std::uint64_t>(coefficients, kMaxLibraryMemory) + rows + row;
}

// Everything that must survive a longjmp lives here, outside the setjmp frame's locals.
struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    std::vector<JSAMPLE> cmyk_row;
    // A YCbCr picture read raw: its component planes, and the rows handed to libjpeg.
    std::vector<JSAMPLE> planes[3];
    std::vector<JSAMPROW> rows[3];
};

// Plane rows start on 64-byte boundaries with 64 bytes to spare at the end, as the scaler's
// vector code wants.
constexpr std::size_t kPlaneAlign = 64;

std::size_t PlaneStride(const jpeg_component_info& component) {
    const std::size_t width = std::size_t(component.width_in_blocks) * component.DCT_scaled_size;
    return (width + kPlaneAlign - 1) / kPlaneAlign * kPlaneAlign;
}

std::size_t PlaneRows(const jpeg_decompress_struct& cinfo, const jpeg_component_info& component) {
    return std::size_t(cinfo.total_iMCU_rows) * component.v_samp_factor * component.DCT_scaled_size;
}

// Whether a picture is read as its planes, each scaled to the face on its own and the colours
// converted there: a YCbCr picture whose face is smaller than it is decoded. Upsampling the
// chroma, converting every decoded pixel and taking the channels apart again for the scaler
// would cost more than the face's few.
bool ReadsPlanes(const jpeg_decompress_struct& cinfo, FaceSize kept) {
    if (cinfo.jpeg_color_space != JCS_YCbCr || cinfo.num_components != 3 ||
        (int(cinfo.output_width) <= kept.width && int(cinfo.output_height) <= kept.height)) {
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        if (!AvatarScaler::Handles(int(component.downsampled_width),
                                   int(component.downsampled_height), kept.width, kept.height)) {
            return false;
        }
    }
    return true;
}

std::uint64_t PlaneBytes(const jpeg_decompress_struct& cinfo) {
    std::uint64_t bytes = 0;
    for (int c = 0; c < 3; ++c) {
        bytes +=
            PlaneStride(cinfo.comp_info[c]) * PlaneRows(cinfo, cinfo.comp_info[c]) + kPlaneAlign;
    }
    return bytes;
}

// Reads every component plane at its decoded size. Called after jpeg_start_decompress; its
// locals are trivial, as a longjmp may leave it.
bool ReadPlanes(Decoder& d) {
    jpeg_decompress_struct& cinfo = d.cinfo;
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        if (!AllocateRow(d.planes[c],
                         PlaneStride(component) * PlaneRows(cinfo, component) + kPlaneAlign)) {
            return false;
        }
        try {
            d.rows[c].resize(std::size_t(component.v_samp_factor) * component.DCT_scaled_size);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    const JDIMENSION lines = JDIMENSION(cinfo.max_v_samp_factor) * cinfo.min_DCT_scaled_size;
    for (JDIMENSION band = 0; band < cinfo.total_iMCU_rows; ++band) {
        JSAMPARRAY arrays[3];
        for (int c = 0; c < 3; ++c) {
            const std::size_t stride = PlaneStride(cinfo.comp_info[c]);
            const std::size_t count = d.rows[c].size();
            for (std::size_t r = 0; r < count; ++r) {
                d.rows[c][r] = d.planes[c].data() + (band * count + r) * stride;
            }
            arrays[c] = d.rows[c].data();
        }
        if (jpeg_read_raw_data(&cinfo, arrays, lines) == 0) {
            return false;
        }
    }
    return true;
}

// YCbCr to RGB as libjpeg converts it: the JFIF coefficients in 16-bit fixed point, each
// chroma term looked up, sums clamped through a table.
struct ColourTables {
    int crToR[256], cbToB[256], crToG[256], cbToG[256];
    std::uint8_t clamp[256 * 3];  // index + 256: the value clamped to 0..255

    ColourTables() {
        constexpr int kOne = 1 << 16, kHalf = 1 << 15;
        const auto fixed = [](double value) { return int(value * kOne + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            crToR[i] = (fixed(1.40200) * x + kHalf) >> 16;
            cbToB[i] = (fixed(1.77200) * x + kHalf) >> 16;
            crToG[i] = -fixed(0.71414) * x;
            cbToG[i] = -fixed(0.34414) * x + kHalf;
        }
        for (int i = 0; i < 256 * 3; ++i) {
            clamp[i] = std::uint8_t(std::clamp(i - 256, 0, 255));
        }
    }
};

// The planes scaled to the face, each on its own, then turned into RGB as libjpeg turns
// YCbCr (the JFIF coefficients, in 16-bit fixed point).
bool PlanesToFace(Decoder& d, FaceSize kept, Image& image) {
    const jpeg_decompress_struct& cinfo = d.cinfo;
    thread_local AvatarScaler scalers[3];
    for (int c = 0; c < 3; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        if (!scalers[c].ScalePlane(d.planes[c].data(), int(component.downsampled_width),
                                   int(component.downsampled_height), int(PlaneStride(component)),
                                   kept.width, kept.height)) {
            return false;
        }
    }
    static const ColourTables tables;
    const std::uint8_t* clamp = tables.clamp + 256;
    std::uint8_t* out = image.rgb.data();
    for (int y = 0; y < kept.height; ++y) {
        const std::uint8_t* luma = scalers[0].ScaledRow(y);
        const std::uint8_t* cb = scalers[1].ScaledRow(y);
        const std::uint8_t* cr = scalers[2].ScaledRow(y);
        for (int x = 0; x < kept.width; ++x, out += 3) {
            const int l = luma[x];
            out[0] = clamp[l + tables.crToR[cr[x]]];
            out[1] = clamp[l + ((tables.cbToG[cb[x]] + tables.crToG[cr[x]]) >> 16)];
            out[2] = clamp[l + tables.cbToB[cb[x]]];
        }
    }
    for (AvatarScaler& scaler : scalers) {
        scaler.TrimBuffers(std::size_t(4) << 20);
    }
    return true;
}

// The smallest of libjpeg's scales 1/8, 1/4, 1/2 and 1 (in eighths) whose picture is at least
// `face` a side, or the whole picture when `face` wants it whole or larger. Reduced in the DCT,
// the coefficients a scaled picture leaves out are never computed. The scales between (3/8,
// 5/8, 7/8) are left out: reducing by so little in the DCT strays further from a reduction of
// the whole picture than the final scaler alone does.
int ScaleEighths(const jpeg_decompress_struct& cinfo, FaceSize face) {
    const FaceSize kept = KeptSize(int(cinfo.image_width), int(cinfo.image_height), face);
    for (int n = 1; n < 8; n *= 2) {
        const std::uint64_t width = (std::uint64_t(cinfo.image_width) * n + 7) / 8;
        const std::uint64_t height = (std::uint64_t(cinfo.image_height) * n + 7) / 8;
        if (width >= std::uint64_t(kept.width) && height >= std::uint64_t(kept.height)) {
            return n;
        }
    }
    return 8;
}

bool Decode(Decoder& d, std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    jpeg_decompress_struct& cinfo = d.cinfo;
    if (setjmp(d.errors.jump) != 0) {
        return false;
    }
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (!SizeAllowed(cinfo.image_width, cinfo.image_height)) {
        return false;
    }
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo.scale_num = unsigned(ScaleEighths(cinfo, face));
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);
    const FaceSize kept = KeptSize(int(cinfo.image_width), int(cinfo.image_height), face);
    if (ReadsPlanes(cinfo, kept)) {
        cinfo.raw_data_out = TRUE;
        cinfo.out_color_space = JCS_YCbCr;
        if (!ReserveDecoding(kept.width, kept.height,
                             WorkBytes(cinfo, false) + PlaneBytes(cinfo))) {
            return false;
        }
        jpeg_start_decompress(&cinfo);
        return ReadPlanes(d) && AllocateImage(image, kept.width, kept.height) &&
               PlanesToFace(d, kept, image);
    }
    // Reserved before jpeg_start_decompress, which allocates libjpeg's buffers.
    if (!ReserveDecoding(cinfo.output_width, cinfo.output_height, WorkBytes(cinfo, cmyk))) {
        return false;
    }
    jpeg_start_decompress(&cinfo);
    const JDIMENSION width = cinfo.output_width;
    if (static_cast<int>(cinfo.output_components) != (cmyk ? 4 : 3) ||
        !AllocateImage(image, width, cinfo.output_height)) {
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    if (cmyk) {
        if (!AllocateRow(d.cmyk_row, static_cast<std::size_t>(width) * 4)) {
            return false;
        }
        const bool inverted = cinfo.saw_Adobe_marker;
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = d.cmyk_row.data();
            std::uint8_t* out = image.rgb.data() + cinfo.output_scanline * stride;
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
                return false;
            }
            CmykRowToRgb(row, out, width, inverted);
        }
        return true;
    }
    // Straight into the picture's rows, a few at a time: no intermediate copy.
    constexpr int kRowsAtOnce = 16;
    JSAMPROW rows[kRowsAtOnce];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowsAtOnce, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = image.rgb.data() + (first + i) * stride;
        }
        if (jpeg_read_scanlines(&cinfo, rows, count) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool DecodeJpeg(std::span<const std::uint8_t> bytes, Image& image, FaceSize face) {
    image = Image{};
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) {
        return false;
    }
    Decoder d;
    d.cinfo.err = jpeg_std_error(&d.errors.pub);
    d.errors.pub.error_exit = OnJpegError;
    d.errors.pub.emit_message = OnJpegMessage;
    d.progress.progress_monitor = OnJpegProgress;
    if (setjmp(d.errors.jump) != 0) {
        return false;  // jpeg_create_decompress itself failed: nothing to destroy
    }
    jpeg_create_decompress(&d.cinfo);
    d.cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
    d.cinfo.progress = &d.progress;
    const bool ok = Decode(d, bytes, image, face);
    jpeg_destroy_decompress(&d.cinfo);
    if (!ok) {
        image = Image{};
    }
    return ok;
}

}  // namespace picture::decode
