/*
 * Picks the encoder for a picture's format, checks the size against the format's limit, clamps the
 * settings and hands the canvas to that format's writer. Maps file-name extensions and format
 * names to formats case-insensitively through one shared table, and turns errno values into failed
 * WriteResults.
 */
#include "picture/write/picture_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "picture/write/format_writers.h"

namespace picture {
namespace {

struct FormatName {
    std::string_view name;
    PictureFormat format;
};

// Shared by FormatFromFileName and FormatFromName, so both "jpg" and "jpeg" give Jpeg either way;
// the first match wins.
constexpr FormatName kExtensions[] = {{"bmp", PictureFormat::Bmp},
                                      {"png", PictureFormat::Png},
                                      {"jpg", PictureFormat::Jpeg},
                                      {"jpeg", PictureFormat::Jpeg},
                                      {"webp", PictureFormat::Webp}};

// Ranges of different lengths are never equal, so "jp" does not match "jpg".
bool SameLetters(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Bmp, and any value outside the enumeration, falls through to the BMP writer.
FormatWriter WriterFor(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png:
            return WritePngPicture;
        case PictureFormat::Jpeg:
            return WriteJpegPicture;
        case PictureFormat::Webp:
            return WriteWebpPicture;
        case PictureFormat::Bmp:
            break;
    }
    return WriteBmpPicture;
}

}  // namespace

// Keeps the errno itself beside its text, so callers can tell ENOMEM from a sink's own error.
WriteResult SinkFailure(int error) {
    return {false, std::error_code(error, std::generic_category()).message(), error};
}

WriteResult WritePicture(const Canvas& canvas, const PictureSettings& settings, ByteSink& sink,
                         const RowHooks& rows) {
    // A refused size fails before any byte reaches the sink, with EOVERFLOW as its errno.
    if (std::string refusal = PictureSizeRefusal(settings.format, canvas.Width(), canvas.Height());
        !refusal.empty()) {
        return {false, std::move(refusal), EOVERFLOW};
    }
    // A copy leaves the caller's settings as given; out-of-range values are clamped, so quality 0
    // becomes 1 and pngLevel 12 becomes 9.
    PictureSettings checked = settings;
    checked.pngLevel = std::clamp(settings.pngLevel, 0, 9);
    checked.quality = std::clamp(settings.quality, 1, 100);
    return WriterFor(settings.format)(canvas, checked, sink, rows);
}

std::string PictureSizeRefusal(PictureFormat format, int width, int height) {
    // An empty string means the size is allowed; only WebP has a limit here.
    if (format != PictureFormat::Webp || (width <= kWebpMaxSide && height <= kWebpMaxSide)) {
        return {};
    }
    return "WebP holds at most " + std::to_string(kWebpMaxSide) +
           " pixels a side; the picture is " + std::to_string(width) + " x " +
           std::to_string(height);
}

std::optional<PictureFormat> FormatFromFileName(std::string_view path) {
    // Only '/' separates directories, so "a/b.c/photo.JPG" gives Jpeg from "photo.JPG".
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A name that starts with its only dot, such as ".png", has no extension.
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    for (const FormatName& extension : kExtensions) {
        if (SameLetters(name.substr(dot + 1), extension.name)) {
            return extension.format;
        }
    }
    return std::nullopt;
}

std::optional<PictureFormat> FormatFromName(std::string_view name) {
    for (const FormatName& known : kExtensions) {
        if (SameLetters(name, known.name)) {
            return known.format;
        }
    }
    return std::nullopt;
}

}  // namespace picture
