#include <cerrno>
#include <new>
#include <vector>

#include "picture/grid/bmp_picture.h"
#include "picture/write/format_writers.h"

namespace picture {

// The canvas's rows are already BMP rows: the file is the header followed by pointers into the
// canvas, bottom row first: every row is needed before the first is written.
WriteResult WriteBmpPicture(const Canvas& canvas, const PictureSettings&, ByteSink& sink,
                            const RowHooks& rows) {
    rows.Need(canvas.Height());
    const CanvasPictureHeader header = MakeCanvasPictureHeader(canvas.Width(), canvas.Height());
    std::vector<std::span<const std::uint8_t>> pieces;
    try {
        pieces = CanvasPicturePieces(canvas, header);
    } catch (const std::bad_alloc&) {
        return SinkFailure(ENOMEM);
    }
    if (const int error = sink.Write(pieces)) {
        return SinkFailure(error);
    }
    rows.Done(0, canvas.Height());
    return {true, {}};
}

}  // namespace picture
