#pragma once

#include "picture/canvas.h"
#include "picture/write/picture_writer.h"

// The JPEG writer's two ways of encoding: one stream with tables made for the picture, or, for a
// large picture, stripes of whole block rows encoded on several threads at once and joined by
// restart markers into one stream with the standard tables.
namespace picture {

// One libjpeg encoding of rows [firstRow, firstRow + rows) of the canvas as a picture of its own,
// in 4:2:0 at `quality`. `restartInterval` (in blocks of 16 x 16 pixels, 0 for none) is written
// in its header. Asks `hooks` for the rows as it reads them and reports them done.
struct JpegPass {
    int firstRow = 0;
    int rows = 0;
    int quality = kDefaultPictureQuality;
    bool optimizeCoding = true;
    int restartInterval = 0;
};
WriteResult EncodeJpegRows(const Canvas& canvas, const JpegPass& pass, ByteSink& sink,
                           const RowHooks& hooks);

// The rows of one stripe for a width x height picture, a whole number of block rows; 0 when the
// picture is encoded as one stream. It depends on the size alone, so a picture's bytes are the
// same whatever the number of threads.
int JpegStripeRows(int width, int height);

// The canvas cut into stripes of `stripeRows` rows (a multiple of 16), each encoded on its own
// on up to `threads` threads, written to `sink` in order as one JPEG whose restart interval is
// one stripe. Holds at most two stripes' compressed bytes a thread.
WriteResult WriteJpegStripes(const Canvas& canvas, int quality, int stripeRows, int threads,
                             ByteSink& sink, const RowHooks& hooks);

}  // namespace picture
