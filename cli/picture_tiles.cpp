/*
 * Cuts a picture too large for phones into Deep Zoom tiles while it is being written, then swaps
 * the finished tiles in as the folder "<page's name>_files" beside the page. PageTiles follows the
 * writer: Begin decides whether tiles are needed and starts the cutter in a temporary folder
 * ".NAME.PID.part", RowsWritten passes rows on, and End finishes the cutter and records any
 * failure. PutInPlace then adds the descriptor and viewer files and renames the temporary folder
 * over the earlier one. failure_ and temporary_ carry state between these calls, and the
 * destructor removes any temporary folder that was never put in place.
 */
#include "cli/picture_tiles.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "cli/page_links.h"
#include "cli/page_viewer.h"
#include "cli/translation.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// What marks a folder as one of ours, to be replaced by the next run.
constexpr const char* kDescriptor = "tiles.dzi";

// Checking the stream after close() makes a failed open, a failed write or a failed final flush
// all give false.
bool WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

// Removes what runs that were killed while writing tiles for `folder` left: ".NAME.PID.part" and
// ".NAME.PID.old" of processes that are gone.
void RemoveLeftovers(const fs::path& folder) {
    // For the folder "page_files" the prefix is ".page_files.", so a leftover
    // ".page_files.1234.part" yields the pid "1234".
    const std::string prefix = "." + folder.filename().string() + ".";
    std::error_code error;
    for (fs::directory_iterator entry(folder.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // ending is the suffix's length, or 0 when the name has neither suffix.
        const std::size_t ending = name.ends_with(".part") ? 5 : name.ends_with(".old") ? 4 : 0;
        if (!name.starts_with(prefix) || ending == 0 || name.size() < prefix.size() + ending) {
            continue;
        }
        const std::string pid = name.substr(prefix.size(), name.size() - prefix.size() - ending);
        // Only all-digit pids of at most 9 digits are taken, so std::stol cannot overflow.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos ||
            pid.size() > 9) {
            continue;
        }
        // Signal 0 only tests whether the process exists; only ESRCH counts as gone, so a process
        // that is alive but not ours (EPERM) keeps its leftovers.
        if (::kill(pid_t(std::stol(pid)), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove_all(entry->path(), ignored);
        }
    }
}

// Whether the tiles may go under `folder`: nothing is there, or tiles of ours.
bool ReplaceableFolder(const fs::path& folder) {
    // symlink_status does not follow a link, so a symlink in the folder's place counts as present
    // and not a directory, and is never replaced.
    std::error_code error;
    return !fs::exists(fs::symlink_status(folder, error)) ||
           (fs::is_directory(fs::symlink_status(folder, error)) &&
            fs::exists(folder / kDescriptor, error));
}

}  // namespace

bool CanWriteTiles(std::string& reason) {
    if (ViewerScript().empty()) {
        reason = "this mosaro-collage was built without the zoom viewer (scripts/install-deps)";
        return false;
    }
    return true;
}

PageTiles::PageTiles(const std::string& pagePath, int threads, Progress& progress)
    : threads_(threads), progress_(progress) {
    const fs::path page = WhereWritten(pagePath);
    // For a page written as "out/page.html" the folder is "out/page_files".
    folder_ = page.parent_path() / (page.stem().string() + "_files");
}

// Ending with false stops a cutter still running; a temporary folder not cleared by PutInPlace is
// removed.
PageTiles::~PageTiles() {
    if (cutter_) {
        cutter_->End(false);
    }
    if (!temporary_.empty()) {
        std::error_code error;
        fs::remove_all(temporary_, error);
    }
}

void PageTiles::Begin(picture::Canvas& canvas) {
    canvas_ = &canvas;
    width_ = canvas.Width();
    height_ = canvas.Height();
    // The product is taken in long long so large sizes cannot overflow int; 4000 by 4000
    // (16,000,000) is not cut, 4001 by 4000 is.
    if (static_cast<long long>(width_) * height_ <= kTiledPagePixels) {
        return;
    }
    // With failure_ set and no cutter, RowsWritten only releases rows, and PutInPlace later gives
    // this reason.
    if (!ReplaceableFolder(folder_)) {
        failure_ = folder_.string() + " is in the way (it holds no tiles of an earlier page)";
        return;
    }
    RemoveLeftovers(folder_);
    // The pid in the name keeps RemoveLeftovers in other runs from deleting this folder while this
    // process lives.
    const fs::path temporary = folder_.parent_path() / ("." + folder_.filename().string() + "." +
                                                        std::to_string(::getpid()) + ".part");
    std::error_code error;
    // A folder left by an earlier process that had the same pid is cleared first, so
    // create_directory can succeed.
    fs::remove_all(temporary, error);
    if (!fs::create_directory(temporary, error)) {
        failure_ = "cannot make " + temporary.string() + ": " + error.message();
        return;
    }
    // Set only once the folder exists, so the destructor and PutInPlace never act on a folder that
    // was not made.
    temporary_ = temporary;
    // A poster of thousands of faces takes a third longer with its tiles: worth a line.
    progress_.Status(std::string("mosaro-collage: ") +
                     _("cutting the picture into tiles for the page"));
    cutter_ = std::make_unique<picture::DeepZoomCutter>(
        temporary_ / kTileLevels, picture::DeepZoomLayout{kTileSize, kTileOverlap, kTileQuality},
        threads_);
    cutter_->Begin(canvas);
}

void PageTiles::RowsWritten(int firstRow, int endRow) {
    if (cutter_) {
        cutter_->RowsWritten(firstRow, endRow);
    } else if (canvas_ != nullptr) {
        canvas_->ReleaseRows(firstRow, endRow);
    }
}

void PageTiles::End(bool written) {
    if (!cutter_) {
        return;
    }
    cutter_->End(written);
    // A failure found in Begin is kept over the cutter's own reason.
    if (const picture::WriteResult result = cutter_->Result(); !result.ok && failure_.empty()) {
        failure_ = result.reason;
    }
    cutter_.reset();
    // After a failure the partial tiles are removed at once, and the cleared temporary_ makes
    // PutInPlace refuse.
    if (!failure_.empty()) {
        std::error_code error;
        fs::remove_all(temporary_, error);
        temporary_.clear();
    }
}

std::string PageTiles::FolderName() const {
    return folder_.filename().string();
}

bool PageTiles::PutInPlace(std::string& reason) {
    // Without a failure or a temporary folder, the picture was small or Begin never ran.
    if (!failure_.empty() || temporary_.empty()) {
        reason = failure_.empty() ? "the picture was not cut into tiles" : failure_;
        return false;
    }
    const auto fail = [&](std::string why) {
        std::error_code error;
        fs::remove_all(temporary_, error);
        temporary_.clear();
        reason = std::move(why);
        return false;
    };
    // The descriptor uses the same layout the cutter was given, so it matches the tiles written.
    const std::string descriptor = picture::DeepZoomDescriptor(
        width_, height_, picture::DeepZoomLayout{kTileSize, kTileOverlap, kTileQuality});
    // Everything goes into the temporary folder first, so the folder appears under its final name
    // already whole.
    if (!WriteBytes(temporary_ / kDescriptor, descriptor) ||
        !WriteBytes(temporary_ / kViewerFile, ViewerScript()) ||
        !WriteBytes(temporary_ / "openseadragon-LICENSE.txt", ViewerLicence())) {
        return fail("cannot write the viewer into " + temporary_.string());
    }
    // Looked at again: the folder may have come since the cutting began.
    if (!ReplaceableFolder(folder_)) {
        return fail(folder_.string() + " is in the way (it holds no tiles of an earlier page)");
    }
    // The earlier tiles go only once the new ones are whole.
    std::error_code error;
    const fs::path old = folder_.parent_path() / ("." + folder_.filename().string() + "." +
                                                  std::to_string(::getpid()) + ".old");
    // An earlier folder is moved aside only when it holds our descriptor; when nothing is there,
    // the rename goes straight in.
    const bool hadOld = fs::exists(folder_ / kDescriptor, error);
    if (hadOld) {
        // A stale ".old" from an earlier process with the same pid is removed first, because
        // rename cannot replace a non-empty directory.
        fs::remove_all(old, error);
        fs::rename(folder_, old, error);
        if (error) {
            return fail("cannot move the earlier " + folder_.string() +
                        " aside: " + error.message());
        }
    }
    fs::rename(temporary_, folder_, error);
    if (error) {
        const std::string why = error.message();
        if (hadOld) {
            // The earlier tiles are moved back so a failed swap leaves the page's old folder as it
            // was.
            fs::rename(old, folder_, error);
        }
        return fail("cannot put " + folder_.string() + " in place: " + why);
    }
    // Cleared so the destructor leaves the folder now in place.
    temporary_.clear();
    if (hadOld) {
        // A failure here is ignored: the ".old" folder is removed later by RemoveLeftovers once
        // this process is gone.
        fs::remove_all(old, error);
    }
    return true;
}

std::unique_ptr<PageTiles> TilesForPage(const std::string& pagePath, const std::string& picturePath,
                                        int threads, Progress& progress) {
    std::string missing;
    // No tiles when there is no page, when the picture goes to the standard output, or when the
    // viewer was not built in.
    if (pagePath.empty() || picturePath == "-" || !CanWriteTiles(missing)) {
        return nullptr;
    }
    // A picture going into a pipe or a device gets no link from the page, so no tiles either.
    struct stat info {};
    // A path that cannot be stat'ed yet, because the picture is not written, still gets tiles;
    // only an existing non-regular file is refused.
    if (::stat(picturePath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return nullptr;
    }
    return std::make_unique<PageTiles>(pagePath, threads, progress);
}

}  // namespace cli
