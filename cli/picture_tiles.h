#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "cli/progress.h"
#include "picture/write/deep_zoom.h"
#include "picture/write/row_follower.h"

namespace cli {

// A picture of more pixels than this is too large for many phones, which refuse or blur pictures
// past about 16 megapixels: its page shows it as zoomable tiles.
inline constexpr long long kTiledPagePixels = 16'000'000;

// How the tiles are cut: Deep Zoom's layout of JPEG tiles 510 pixels square overlapping by one,
// so that a tile with its borders is 512 pixels: a quarter of the files 256-pixel tiles make.
inline constexpr int kTileSize = 510;
inline constexpr int kTileOverlap = 1;
inline constexpr int kTileQuality = 80;
inline constexpr const char* kTileFormat = "jpeg";

// Names inside the folder of tiles.
inline constexpr const char* kTileLevels = "tiles_files";  // the levels, one folder each
inline constexpr const char* kViewerFile = "openseadragon.min.js";

// Whether this program can write tiles: it was built with the viewer. Otherwise `reason` says
// what is missing.
bool CanWriteTiles(std::string& reason);

// The tiles of a page's picture, cut while the picture is written (as its settings' follower)
// into a temporary folder beside the page, and put in place as the folder "<page's name>_files"
// when the page is made: levels under kTileLevels, tiles.dzi beside them, the viewer's script
// and licence. Tiles never put in place are removed with this object.
class PageTiles final : public picture::RowFollower {
  public:
    // `progress` says, unless quiet, that a large picture is being cut.
    PageTiles(const std::string& pagePath, int threads, Progress& progress);
    ~PageTiles() override;
    PageTiles(const PageTiles&) = delete;
    PageTiles& operator=(const PageTiles&) = delete;

    // Only a picture of more than kTiledPagePixels is cut; a folder of the tiles' name that holds
    // no tiles of ours is left alone and the tiles refused.
    void Begin(picture::Canvas& canvas) override;
    void RowsWritten(int firstRow, int endRow) override;
    void End(bool written) override;

    // The folder's name beside the page.
    std::string FolderName() const;
    // Puts the tiles cut in place, whole, instead of an earlier folder of ours; false with the
    // `reason` when they could not be cut or put there.
    bool PutInPlace(std::string& reason);

  private:
    std::filesystem::path folder_;
    std::filesystem::path temporary_;  // empty: none made
    int threads_;
    Progress& progress_;
    picture::Canvas* canvas_ = nullptr;
    std::unique_ptr<picture::DeepZoomCutter> cutter_;
    int width_ = 0;
    int height_ = 0;
    std::string failure_;
};

// The tiles for the page `pagePath` of the picture `picturePath`, when there is a page, this
// program can write tiles and the picture goes to a file a page can show; else null.
std::unique_ptr<PageTiles> TilesForPage(const std::string& pagePath, const std::string& picturePath,
                                        int threads, Progress& progress);

}  // namespace cli
