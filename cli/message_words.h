#pragma once

#include <string>
#include <string_view>

#include "picture/style/styled_layout.h"
#include "picture/write/picture_writer.h"

namespace cli {

// Words more than one part of the terminal tool says, in the language of its messages.

// A fixed sentence of the shared libraries (a reason, a warning) in the messages' language
// when the catalogue knows it, else as the library gave it.
std::string LibraryWords(std::string_view sentence);

// Why a file could not be replaced because it is read-only, with the option that does it.
std::string ReadOnlyReason();

// "writing FILE (W x H)", the line before a picture is drawn.
std::string WritingLine(const std::string& path, int width, int height);

// Why a picture of this size cannot be written in this format; empty when it can.
std::string SizeRefusal(picture::PictureFormat format, int width, int height);

// What the picture shows for a face without a picture, as a warning about one says it.
std::string InPlaceOfOneFace(picture::MissingFace missing);

// The same for the summary's missing faces, after their count: empty for white cells, which
// the count already implies.
std::string InPlaceOfMissingFaces(picture::MissingFace missing);

}  // namespace cli
