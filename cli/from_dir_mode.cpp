#include "cli/from_dir_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/collage_output.h"
#include "cli/exit_status.h"
#include "cli/layout_fit.h"
#include "cli/picture_file.h"
#include "cli/progress.h"
#include "picture/cell_drawing.h"
#include "picture/image_registry.h"
#include "web/text.h"

namespace cli {
namespace {

// Whether any of the cell lies on the canvas; a cell that does not costs no reading.
bool Shows(const picture::Canvas& canvas, const picture::DrawCall& cell) {
    return cell.width > 0 && cell.height > 0 && cell.x < canvas.Width() &&
           cell.y < canvas.Height() && std::int64_t(cell.x) + cell.width > 0 &&
           std::int64_t(cell.y) + cell.height > 0;
}

// Every entry of the folder but its folders (links followed), sorted by the bytes of their
// names. What is no regular file still gets a cell: its reading says why it stays white.
std::optional<std::vector<std::filesystem::path>> ListFiles(const std::string& folder,
                                                            std::string& reason) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        reason = error.message();
        return std::nullopt;
    }
    std::vector<std::filesystem::path> files;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        std::error_code typeError;
        if (!it->is_directory(typeError)) {
            files.push_back(it->path());
        }
    }
    if (error) {
        reason = error.message();
        return std::nullopt;
    }
    // Every path is the folder's followed by a name, so whole paths sort as their names do
    // (char_traits compares unsigned bytes), without taking each name apart again.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.native() < b.native(); });
    return files;
}

// What became of the files, counted as their cells are drawn on any thread.
struct FileTally {
    std::atomic<std::size_t> drawn{0};
    std::atomic<std::size_t> notAPicture{0};
    std::atomic<std::size_t> unreadable{0};
    std::atomic<std::size_t> tooLarge{0};
};

// The run's outcome in one line, as a harvest ends: the files, the pictures drawn and the
// missing ones by cause.
std::string SummaryLine(std::size_t files, const FileTally& tally) {
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string line =
        count(files, "file, ", "files, ") + count(tally.drawn, "picture drawn", "pictures drawn");
    const std::pair<std::size_t, const char*> causes[] = {
        {tally.notAPicture, "not a picture"},
        {tally.unreadable, "could not be read"},
        {tally.tooLarge, "refused as too large"},
    };
    const char* separator = "; missing: ";
    for (const auto& [missing, words] : causes) {
        if (missing > 0) {
            line += separator + std::to_string(missing) + " " + words;
            separator = ", ";
        }
    }
    return line;
}

// Draws each file's cell as it is read: the picture is registered, drawn and released at once,
// so at most one decoded avatar per thread is held, never the whole folder's.
DrawCells DrawFilesAsRead(const std::vector<std::filesystem::path>& files, Progress& progress,
                          FileTally& tally) {
    return [&files, &progress, &tally](
               picture::Canvas& canvas, std::span<const picture::DrawCall> cells,
               const std::function<void(std::int64_t)>& drawn, DrawnRows& rows) {
        picture::ForEachCell(cells, WorkerThreads(), [&](std::size_t i) {
            const picture::DrawCall& cell = cells[i];
            // A file's cell carries its position in the folder's order, counted from 1.
            const std::size_t file = std::size_t(cell.id) - 1;
            if (Shows(canvas, cell) && file < files.size()) {
                thread_local std::vector<std::uint8_t> bytes;
                if (const std::string reason = ReadPictureFile(files[file], bytes);
                    !reason.empty()) {
                    ++tally.unreadable;
                    progress.Note("mosaro-collage: cannot read " + files[file].string() + ": " +
                                  reason + "; its cell stays white");
                } else {
                    picture::ImageRefusal refusal = picture::ImageRefusal::None;
                    // Drawn and released at once: other threads' loads may wait for it.
                    const int id =
                        picture::LoadImageBytes(bytes, &refusal, picture::ImageHold::Briefly);
                    if (id != 0) {
                        ++tally.drawn;
                        canvas.DrawImage(id, cell.x, cell.y, cell.width, cell.height);
                        picture::UnloadImage(id);
                    } else if (refusal == picture::ImageRefusal::TooLarge) {
                        ++tally.tooLarge;
                        progress.Note("mosaro-collage: " + files[file].string() +
                                      ": refused: too large once decoded (past the size limits, "
                                      "a decompression bomb or past the image budget)");
                    } else {
                        ++tally.notAPicture;
                        progress.Status("mosaro-collage: " + files[file].string() +
                                        ": not a picture; its cell stays white");
                    }
                }
            }
            rows.CellDone(i);
            drawn(1);
        });
    };
}

}  // namespace

int RunFromDirMode(const FromDirArgs& args) {
    std::string reason;
    const auto files = ListFiles(args.folder, reason);
    if (!files) {
        std::fprintf(stderr, "mosaro-collage: cannot read folder %s: %s\n", args.folder.c_str(),
                     reason.c_str());
        return 2;
    }

    // Refused before a single file is read, rather than cut short.
    const int perRow = web::TextToInt(args.perRowText), size = web::TextToInt(args.sizeText);
    if (std::string refusal = HeightRefusal(files->size(), perRow, size);
        !refusal.empty() ||
        !(refusal = FormatRefusal(args.pictureSettings.format, files->size(), perRow, size))
             .empty()) {
        std::fprintf(stderr, "mosaro-collage: %s\n", refusal.c_str());
        return kUsageError;
    }

    // Every file gets a cell, as every avatar id does: one that is not a picture stays white,
    // like a "0" item. The cells are numbered here and the files read only when drawn.
    web::TextList cellNumbers;
    cellNumbers.reserve(files->size());
    for (std::size_t i = 1; i <= files->size(); ++i) {
        cellNumbers.push_back(std::to_string(i));
    }
    Progress progress(stderr, args.quiet);
    FileTally tally;
    const int status = WriteCollage(cellNumbers, args.perRowText, args.sizeText, args.outputPath,
                                    args.pictureSettings, args.saveRules, progress,
                                    DrawFilesAsRead(*files, progress, tally));
    if (!args.quiet) {
        std::fprintf(stderr, "mosaro-collage: %s\n", SummaryLine(files->size(), tally).c_str());
    }
    return status;
}

}  // namespace cli
