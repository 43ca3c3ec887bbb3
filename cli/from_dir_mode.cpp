#include "cli/from_dir_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cli/bounded_text.h"
#include "cli/collage_output.h"
#include "cli/exit_status.h"
#include "cli/html_page.h"
#include "cli/json_text.h"
#include "cli/layout_fit.h"
#include "cli/member_places.h"
#include "cli/message_words.h"
#include "cli/missing_face_words.h"
#include "cli/mosaic_output.h"
#include "cli/page_links.h"
#include "cli/picture_file.h"
#include "cli/picture_page.h"
#include "cli/picture_tiles.h"
#include "cli/progress.h"
#include "cli/side_outputs.h"
#include "cli/styled_output.h"
#include "cli/styled_refusal_words.h"
#include "cli/translation.h"
#include "picture/grid/cell_drawing.h"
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

// What became of a file.
enum class FileOutcome : std::uint8_t {
    NotDrawn,
    Drawn,
    NotAPicture,
    Unreadable,
    TooLarge,
    BudgetFull,  // it fitted the image budget alone, but pictures kept held too much of it
};

std::string_view OutcomeName(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::NotDrawn:
            return "not_drawn";
        case FileOutcome::Drawn:
            return "drawn";
        case FileOutcome::NotAPicture:
            return "not_a_picture";
        case FileOutcome::Unreadable:
            return "unreadable";
        case FileOutcome::TooLarge:
            return "too_large";
        case FileOutcome::BudgetFull:
            return "budget_full";
    }
    return "";
}

// What became of the files, counted as their cells are drawn on any thread, and what the
// picture shows for a file that is no picture.
struct FileTally {
    FileTally(std::size_t files, picture::MissingFace missing)
        : missing(missing), outcomes(files) {}

    // A file read more than once (a face drawn in parts by several threads) counts once.
    void Record(std::size_t file, FileOutcome outcome) {
        FileOutcome before = FileOutcome::NotDrawn;
        if (outcome == FileOutcome::NotDrawn ||
            !outcomes[file].compare_exchange_strong(before, outcome)) {
            return;
        }
        switch (outcome) {
            case FileOutcome::Drawn:
                ++drawn;
                break;
            case FileOutcome::NotAPicture:
                ++notAPicture;
                break;
            case FileOutcome::Unreadable:
                ++unreadable;
                break;
            case FileOutcome::TooLarge:
                ++tooLarge;
                break;
            case FileOutcome::BudgetFull:
                ++budgetFull;
                break;
            case FileOutcome::NotDrawn:
                break;
        }
    }

    std::atomic<std::size_t> drawn{0};
    std::atomic<std::size_t> notAPicture{0};
    std::atomic<std::size_t> unreadable{0};
    std::atomic<std::size_t> tooLarge{0};
    std::atomic<std::size_t> budgetFull{0};
    const picture::MissingFace missing;
    std::vector<std::atomic<FileOutcome>> outcomes;
};

// Reads and registers one file's picture at `face`, kept for `hold`, warning of what went wrong
// and of what the picture shows instead (`missing`), quiet or not; gives its id, 0 when there is
// none.
int LoadFile(const std::filesystem::path& file, picture::FaceSize face, picture::ImageHold hold,
             picture::MissingFace missing, Progress& progress, FileOutcome& outcome) {
    thread_local std::vector<std::uint8_t> bytes;
    const std::string inPlace = InPlaceOfOneFace(missing);
    const std::string name = file.string();
    if (const std::string reason = ReadPictureFile(file, bytes); !reason.empty()) {
        outcome = FileOutcome::Unreadable;
        progress.Note("mosaro-collage: " + Formatted(_("cannot read %s: %s; %s"), name.c_str(),
                                                     reason.c_str(), inPlace.c_str()));
        return 0;
    }
    picture::ImageRefusal refusal = picture::ImageRefusal::None;
    const int id = picture::LoadImageBytes(bytes, &refusal, hold, face);
    if (id != 0) {
        outcome = FileOutcome::Drawn;
    } else if (refusal == picture::ImageRefusal::TooLarge) {
        outcome = FileOutcome::TooLarge;
        progress.Note("mosaro-collage: " +
                      Formatted(_("%s: refused: too large once decoded (past the size limits, a "
                                  "decompression bomb or past the image budget); %s"),
                                name.c_str(), inPlace.c_str()));
    } else if (refusal == picture::ImageRefusal::BudgetHeld) {
        outcome = FileOutcome::BudgetFull;
        progress.Note("mosaro-collage: " +
                      Formatted(_("%s: refused: the pictures held left too little of the image "
                                  "budget; %s"),
                                name.c_str(), inPlace.c_str()));
    } else {
        outcome = FileOutcome::NotAPicture;
        progress.Note("mosaro-collage: " +
                      Formatted(_("%s: not a picture; %s"), name.c_str(), inPlace.c_str()));
    }
    return id;
}

// The run's outcome in one line, as a harvest ends: the files, the pictures drawn and the
// missing ones by cause.
std::string SummaryLine(std::size_t files, const FileTally& tally) {
    const std::size_t drawn = tally.drawn;
    std::string line = Formatted(ngettext("%zu file, ", "%zu files, ", files), files) +
                       Formatted(ngettext("%zu picture drawn", "%zu pictures drawn", drawn), drawn);
    const std::pair<std::size_t, const char*> causes[] = {
        {tally.notAPicture, N_("%zu not a picture")},
        {tally.unreadable, N_("%zu could not be read")},
        {tally.tooLarge, N_("%zu refused as too large")},
        {tally.budgetFull, N_("%zu refused as other pictures held the image budget")},
    };
    const char* separator = _("; missing: ");
    bool anyMissing = false;
    for (const auto& [missing, words] : causes) {
        if (missing > 0) {
            line += separator + Formatted(::gettext(words), missing);
            separator = _(", ");
            anyMissing = true;
        }
    }
    if (anyMissing) {
        line += InPlaceOfMissingFaces(tally.missing);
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
                FileOutcome outcome = FileOutcome::NotDrawn;
                // Drawn and released at once: other threads' loads may wait for it.
                if (const int id =
                        LoadFile(files[file], {cell.width, cell.height},
                                 picture::ImageHold::Briefly, tally.missing, progress, outcome);
                    id != 0) {
                    canvas.DrawImage(id, cell.x, cell.y, cell.width, cell.height);
                    picture::UnloadImage(id);
                }
                tally.Record(file, outcome);
            }
            rows.CellDone(i);
            drawn(1);
        });
    };
}

// The folder's own name, as the default title.
std::string FolderName(const std::string& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(folder, error).lexically_normal();
    if (!path.has_filename()) {
        path = path.parent_path();
    }
    return path.has_filename() ? path.filename().string() : path.string();
}

// A member for each file, named by the file's name without its extension.
std::vector<picture::StyledMember> FileMembers(const std::vector<std::filesystem::path>& files) {
    std::vector<picture::StyledMember> members;
    members.reserve(files.size());
    for (const std::filesystem::path& file : files) {
        members.push_back({file.stem().string(), 0});
    }
    return members;
}

// A picture of one white pixel, a 24-bit BMP.
std::vector<std::uint8_t> OnePixel() {
    std::vector<std::uint8_t> bmp(58, 0);
    const auto put = [&bmp](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bmp[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
        }
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, 58);               // the file's size
    put(10, 54);              // where the pixels begin
    put(14, 40);              // the info header's size
    put(18, 1);               // width
    put(22, 1);               // height
    put(26, 1 | (24 << 16));  // one plane, 24 bits a pixel
    put(34, 4);               // the pixels' size
    bmp[54] = bmp[55] = bmp[56] = 0xFF;
    return bmp;
}

// Marks the members whose file holds a picture, reading each once (and letting it go), so that
// a layout leaving out the others knows them before anything is drawn. The marked stand for
// their pictures with `stand-in`, an id registered for the layout's sake.
void MarkPictures(const std::vector<std::filesystem::path>& files, picture::FaceSize face,
                  std::vector<picture::StyledMember>& members, int standIn, Progress& progress,
                  FileTally& tally) {
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            FileOutcome outcome = FileOutcome::NotDrawn;
            const int id = LoadFile(files[i], face, picture::ImageHold::Briefly, tally.missing,
                                    progress, outcome);
            picture::UnloadImage(id);
            members[i].imageId = id != 0 ? standIn : 0;
            // What is left out is read no more: its outcome is known now.
            if (id == 0) {
                tally.Record(i, outcome);
            }
        }
    };
    std::vector<std::jthread> helpers;
    for (int t = 1; t < WorkerThreads(); ++t) {
        helpers.emplace_back(run);
    }
    run();
}

// One file as a JSON object on one line: its name without and with the extension, what became
// of it and its place in the picture.
std::string FileReportLine(const std::filesystem::path& file, FileOutcome outcome,
                           const MemberPlace& place) {
    return "{\"name\":" + JsonString(file.stem().string()) +
           ",\"file\":" + JsonString(file.filename().string()) +
           ",\"outcome\":" + JsonString(OutcomeName(outcome)) + "," + PlaceJson(place) + "}\n";
}

// The page of the picture: each face links to its file.
std::string FilePage(const std::vector<std::filesystem::path>& files, const PicturePlaces& places,
                     const std::string& title, const FromDirArgs& args, PageTiles* tiles,
                     bool& failed) {
    std::vector<FaceLink> links;
    for (std::size_t i = 0; i < files.size(); ++i) {
        AddFaceLinks(links, places.members[i], i,
                     BoundedText(files[i].stem().string(), kNameCharacters),
                     RelativeHref(args.outputs.htmlPath, files[i].string()));
    }
    const PagePicture picture{
        args.outputs.htmlPath,
        args.outputPath,
        places.width,
        places.height,
        title,
        FolderName(args.folder) + " · " + std::to_string(files.size()) + " 个头像",
        tiles,
        args.outputs.pageAddress};
    return PictureWithFacesPage(picture, links, failed);
}

// Reads file `member` when a face asks for it, held only briefly; a face drawn in parts reads
// its file again for each, but a file that failed once is not read again.
std::function<int(std::size_t)> FileReader(const std::vector<std::filesystem::path>& files,
                                           picture::FaceSize face, Progress& progress,
                                           FileTally& tally) {
    return [&files, face, &progress, &tally](std::size_t member) {
        if (const FileOutcome known = tally.outcomes[member];
            known != FileOutcome::NotDrawn && known != FileOutcome::Drawn) {
            return 0;
        }
        FileOutcome outcome = FileOutcome::NotDrawn;
        const int id = LoadFile(files[member], face, picture::ImageHold::Briefly, tally.missing,
                                progress, outcome);
        tally.Record(member, outcome);
        return id;
    };
}

// The styled picture of the files, each read as its face is drawn.
int WriteStyledFiles(const std::vector<std::filesystem::path>& files, const FromDirArgs& args,
                     const picture::PictureSettings& settings, Progress& progress, FileTally& tally,
                     PicturePlaces& places, std::string& title) {
    const picture::CollageStyle style = StyleWithTitle(args.style, FolderName(args.folder));
    std::vector<picture::StyledMember> members = FileMembers(files);
    const picture::FaceSize face{style.faceSize, style.faceSize};
    // Holding every picture until the layout is made would take the memory of all of them.
    int standIn = 0;
    if (style.missing == picture::MissingFace::LeaveOut) {
        standIn = picture::LoadImageBytes(OnePixel());
        MarkPictures(files, face, members, standIn, progress, tally);
    }
    picture::StyledRefusal refusal;
    const picture::StyledLayout layout = picture::LayOutStyled(style, members, refusal);
    picture::UnloadImage(standIn);
    if (refusal) {
        std::fprintf(stderr, "mosaro-collage: %s\n", StyledRefusalWords(refusal).c_str());
        return kUsageError;
    }
    places = StyledPlaces(layout, files.size(), style.names);
    // The page has room for the whole title, which the picture may have cut.
    title = style.title.value_or(FolderName(args.folder));
    // Each file is read just before its face is drawn and let go right after, as the plain
    // picture's cells are: loads wait for memory held briefly rather than being refused.
    picture::FacePictures pictures;
    pictures.acquire = FileReader(files, face, progress, tally);
    pictures.release = [](std::size_t, int id) { picture::UnloadImage(id); };
    return WriteStyledCollage(layout, style, members, args.outputPath, settings, args.saveRules,
                              progress, pictures);
}

// The files as a mosaic's faces: each read when asked for and let go right after.
MosaicFaces FileFaces(const std::vector<std::filesystem::path>& files, picture::FaceSize face,
                      Progress& progress, FileTally& tally) {
    MosaicFaces faces;
    faces.count = files.size();
    faces.acquire = FileReader(files, face, progress, tally);
    faces.release = [](std::size_t, int id) { picture::UnloadImage(id); };
    return faces;
}

}  // namespace

int RunFromDirMode(const FromDirArgs& args) {
    std::string reason;
    const auto files = ListFiles(args.folder, reason);
    if (!files) {
        std::fprintf(
            stderr, "mosaro-collage: %s\n",
            Formatted(_("cannot read folder %s: %s"), args.folder.c_str(), reason.c_str()).c_str());
        return 2;
    }

    if (const int status = CheckOutputsBeforeRun(args.outputPath, args.saveRules, args.outputs,
                                                 false, _("nothing read"));
        status != kWritten) {
        return status;
    }
    // Refused before a single file is read, rather than cut short.
    std::string refusal;
    if (args.mosaic.given) {
        refusal = MosaicRefusal(args.mosaic, files->size(), args.pictureSettings.format);
    } else if (args.style.styled) {
        refusal = StyledPictureRefusal(StyleWithTitle(args.style, FolderName(args.folder)),
                                       files->size(), args.pictureSettings.format);
    } else {
        const int perRow = web::TextToInt(args.perRowText), size = web::TextToInt(args.sizeText);
        refusal = HeightRefusal(files->size(), perRow, size);
        if (refusal.empty()) {
            refusal = FormatRefusal(args.pictureSettings.format, files->size(), perRow, size);
        }
    }
    if (!refusal.empty()) {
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
    FileTally tally(files->size(), MissingFaceOf(args.style, args.mosaic));
    PicturePlaces places;
    std::string title;
    int status = kWritten;
    // A page's tiles are cut from the picture as it is written.
    const std::unique_ptr<PageTiles> tiles =
        TilesForPage(args.outputs.htmlPath, args.outputPath, WorkerThreads(), progress);
    picture::PictureSettings settings = args.pictureSettings;
    settings.follower = tiles.get();
    if (args.mosaic.given) {
        const picture::FaceSize face{args.mosaic.size, args.mosaic.size};
        status = WriteMosaic(args.mosaic, FileFaces(*files, face, progress, tally), args.outputPath,
                             settings, args.saveRules, progress, places);
        title = FolderName(args.folder);
        if (status == kUsageError) {
            return status;
        }
    } else if (args.style.styled) {
        status = WriteStyledFiles(*files, args, settings, progress, tally, places, title);
        if (status == kUsageError) {
            return status;
        }
    } else {
        status =
            WriteCollage(cellNumbers, args.perRowText, args.sizeText, args.outputPath, settings,
                         args.saveRules, progress, DrawFilesAsRead(*files, progress, tally));
        places = PlainPlaces(args.perRowText, args.sizeText, files->size());
        title = FolderName(args.folder);
    }
    // As with a harvest: the report even when the picture failed, the page only with it; a stop
    // or the deadline once the picture is in place lets them be finished for a moment.
    SideOutputs outputs = args.outputs;
    if (status != kWritten) {
        outputs.htmlPath.clear();
    }
    std::string report, page;
    for (std::size_t i = 0; i < files->size() && !outputs.reportPath.empty(); ++i) {
        report += FileReportLine((*files)[i], tally.outcomes[i], places.members[i]);
    }
    bool tilesFailed = false;
    if (!outputs.htmlPath.empty()) {
        page = FilePage(*files, places, title, args, tiles.get(), tilesFailed);
    }
    const bool sideWritten = WriteSideOutputs(outputs, report, page) && !tilesFailed;
    if (!args.quiet) {
        std::fprintf(stderr, "mosaro-collage: %s\n", SummaryLine(files->size(), tally).c_str());
    }
    return status == kWritten && !sideWritten ? kNotWritten : status;
}

}  // namespace cli
