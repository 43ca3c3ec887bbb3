#pragma once

#include "picture/write/picture_writer.h"

// One writer per format, each streaming the canvas into the sink band by band. Only
// WritePicture calls them, with settings already checked.
namespace picture {

using FormatWriter = WriteResult (*)(const Canvas& canvas, const PictureSettings& settings,
                                     ByteSink& sink, const RowHooks& rows);

WriteResult WriteBmpPicture(const Canvas& canvas, const PictureSettings& settings, ByteSink& sink,
                            const RowHooks& rows);
WriteResult WritePngPicture(const Canvas& canvas, const PictureSettings& settings, ByteSink& sink,
                            const RowHooks& rows);
WriteResult WriteJpegPicture(const Canvas& canvas, const PictureSettings& settings, ByteSink& sink,
                             const RowHooks& rows);
WriteResult WriteWebpPicture(const Canvas& canvas, const PictureSettings& settings, ByteSink& sink,
                             const RowHooks& rows);

// The failure a sink's errno stands for.
WriteResult SinkFailure(int error);

}  // namespace picture
