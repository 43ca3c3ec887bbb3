#pragma once

#include <filesystem>
#include <string>

namespace cli {

// A picture of more pixels than this is too large for many phones, which refuse or blur pictures
// past about 16 megapixels: its page shows it as zoomable tiles.
inline constexpr long long kTiledPagePixels = 16'000'000;

// How the tiles are cut: Deep Zoom's layout of JPEG tiles 510 pixels square overlapping by one,
// so that a tile with its borders is 512 pixels: a quarter of the files 256-pixel tiles make, and
// a third less time to write them.
inline constexpr int kTileSize = 510;
inline constexpr int kTileOverlap = 1;
inline constexpr const char* kTileFormat = "jpeg";

// Names inside the folder of tiles.
inline constexpr const char* kTileLevels = "tiles_files";  // the levels, one folder each
inline constexpr const char* kViewerFile = "openseadragon.min.js";

// Whether this program can write tiles: it was built with the viewer, and libvips's `vips`
// command is at hand. Otherwise `reason` says what is missing.
bool CanWriteTiles(std::string& reason);

// Cuts the picture file into tiles in `folder` (levels under kTileLevels, tiles.dzi beside
// them) with the viewer's script and licence beside them. The folder is made whole under
// a temporary name and then put in place of an earlier one; a folder of that name that holds
// no tiles of ours is left alone and the tiles refused. False with the `reason` when the tiles
// could not be written.
bool WriteTiles(const std::string& picture, const std::filesystem::path& folder,
                std::string& reason);

}  // namespace cli
