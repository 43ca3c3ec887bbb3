#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <new>
#include <thread>
#include <vector>

// jpeglib.h expects FILE and size_t to be declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

#include "picture/write/format_writers.h"
#include "picture/write/jpeg_stripes.h"

namespace picture {
namespace {

// Rows handed over at a time: one band of 4:2:0 blocks.
constexpr int kBandRows = 16;
constexpr std::size_t kOutputBytes = 256 * 1024;

// Everything that must survive a longjmp lives here, outside the setjmp frame's locals.
struct Encoder {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump;
    jpeg_destination_mgr destination{};
    std::vector<JOCTET> output;
    ByteSink* sink = nullptr;
    int sinkError = 0;
    bool created = false;

    ~Encoder() {
        if (created) {
            jpeg_destroy_compress(&cinfo);
        }
    }
};

Encoder& EncoderOf(j_compress_ptr cinfo) {
    return *static_cast<Encoder*>(cinfo->client_data);
}

// The default handler calls exit(). Leave libjpeg (C frames only) by longjmp back to
// Encode, whose live locals are all trivially destructible at that point.
[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    std::longjmp(EncoderOf(reinterpret_cast<j_compress_ptr>(cinfo)).jump, 1);
}

void StartOutput(j_compress_ptr cinfo) {
    Encoder& encoder = EncoderOf(cinfo);
    cinfo->dest->next_output_byte = encoder.output.data();
    cinfo->dest->free_in_buffer = encoder.output.size();
}

bool PassOn(j_compress_ptr cinfo, std::size_t bytes) {
    Encoder& encoder = EncoderOf(cinfo);
    encoder.sinkError = encoder.sink->Write({encoder.output.data(), bytes});
    return encoder.sinkError == 0;
}

boolean EmptyOutput(j_compress_ptr cinfo) {
    if (!PassOn(cinfo, EncoderOf(cinfo).output.size())) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    StartOutput(cinfo);
    return TRUE;
}

void FinishOutput(j_compress_ptr cinfo) {
    if (!PassOn(cinfo, EncoderOf(cinfo).output.size() - cinfo->dest->free_in_buffer)) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

bool Encode(Encoder& e, const Canvas& canvas, const JpegPass& pass, const RowHooks& hooks) {
    jpeg_compress_struct& cinfo = e.cinfo;
    if (setjmp(e.jump) != 0) {
        return false;
    }
    jpeg_create_compress(&cinfo);
    e.created = true;
    cinfo.client_data = &e;
    e.destination.init_destination = StartOutput;
    e.destination.empty_output_buffer = EmptyOutput;
    e.destination.term_destination = FinishOutput;
    cinfo.dest = &e.destination;

    // libjpeg-turbo reads the canvas's BGR rows as they are.
    cinfo.image_width = JDIMENSION(canvas.Width());
    cinfo.image_height = JDIMENSION(pass.rows);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, pass.quality, TRUE);
    // 4:2:0: colour at half resolution both ways, as photographs are usually stored.
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    // Tables made for this picture: smaller files for one more pass over the coefficients,
    // which libjpeg keeps for the whole picture (3 bytes a pixel at 4:2:0). Without them
    // libjpeg codes each row of blocks as it comes, with the standard tables.
    cinfo.optimize_coding = pass.optimizeCoding ? TRUE : FALSE;
    cinfo.restart_interval = unsigned(pass.restartInterval);
    jpeg_start_compress(&cinfo, TRUE);

    JSAMPROW rows[kBandRows];
    while (cinfo.next_scanline < cinfo.image_height) {
        const int first = pass.firstRow + int(cinfo.next_scanline);
        const int count = std::min(kBandRows, pass.firstRow + pass.rows - first);
        hooks.Need(first + count);
        for (int i = 0; i < count; ++i) {
            rows[i] = const_cast<JSAMPROW>(canvas.Row(first + i));
        }
        const int taken = int(jpeg_write_scanlines(&cinfo, rows, JDIMENSION(count)));
        // The rows taken are converted into libjpeg's own buffers already.
        if (taken > 0) {
            hooks.Done(first, first + taken);
        }
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

int EncodeThreads(int asked) {
    if (asked > 0) {
        return asked;
    }
    return std::max(int(std::thread::hardware_concurrency()), 1);
}

}  // namespace

WriteResult EncodeJpegRows(const Canvas& canvas, const JpegPass& pass, ByteSink& sink,
                           const RowHooks& hooks) {
    Encoder encoder;
    try {
        encoder.output.resize(kOutputBytes);
    } catch (const std::bad_alloc&) {
        return SinkFailure(ENOMEM);
    }
    encoder.sink = &sink;
    encoder.cinfo.err = jpeg_std_error(&encoder.errors);
    encoder.errors.error_exit = OnJpegError;
    if (Encode(encoder, canvas, pass, hooks)) {
        return {true, {}};
    }
    if (encoder.sinkError != 0) {
        return SinkFailure(encoder.sinkError);
    }
    char message[JMSG_LENGTH_MAX];
    encoder.errors.format_message(reinterpret_cast<j_common_ptr>(&encoder.cinfo), message);
    return {false, std::string("JPEG encoder: ") + message};
}

WriteResult WriteJpegPicture(const Canvas& canvas, const PictureSettings& settings, ByteSink& sink,
                             const RowHooks& rows) {
    const int stripeRows = JpegStripeRows(canvas.Width(), canvas.Height());
    if (stripeRows == 0) {
        return EncodeJpegRows(canvas, {0, canvas.Height(), settings.quality, true, 0}, sink, rows);
    }
    return WriteJpegStripes(canvas, settings.quality, stripeRows, EncodeThreads(settings.threads),
                            sink, rows);
}

}  // namespace picture
