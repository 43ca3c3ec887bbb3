#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "picture/write/row_follower.h"
#include "picture/write/save_file.h"

namespace picture {

// How a Deep Zoom pyramid is cut: square JPEG tiles of `tileSize` pixels (an even number),
// each reaching `overlap` pixels into its neighbours on every side it has one.
struct DeepZoomLayout {
    int tileSize = 510;
    int overlap = 1;
    int quality = 80;  // libjpeg's scale, colour at half resolution both ways
};

// The number of levels of a width x height pyramid: level 0 is one pixel, the last one the
// picture itself, each level half the next one's size, rounded up.
int DeepZoomLevelCount(int width, int height);

// The descriptor (the ".dzi" file) of a width x height picture's pyramid.
std::string DeepZoomDescriptor(int width, int height, const DeepZoomLayout& layout);

// Cuts a canvas into Deep Zoom's pyramid while the canvas's picture is written: under
// `levelsFolder`, a folder for each level named by its number holds its tiles as
// "COLUMN_ROW.jpeg". Each smaller level averages 2 x 2 pixels of the one above, made from each
// tile as it is encoded. The full-size level is read from the canvas, each band given back once
// its tiles are made; every smaller level holds one and a half bands of tiles. Tiles are encoded
// on `threads` threads, the rows followed on a thread of its own.
class DeepZoomCutter final : public RowFollower {
  public:
    DeepZoomCutter(std::filesystem::path levelsFolder, const DeepZoomLayout& layout, int threads);
    ~DeepZoomCutter() override;
    DeepZoomCutter(const DeepZoomCutter&) = delete;
    DeepZoomCutter& operator=(const DeepZoomCutter&) = delete;

    void Begin(Canvas& canvas) override;
    void RowsWritten(int firstRow, int endRow) override;
    void End(bool written) override;

    // After End: ok when every tile was written, else why not (a picture that failed: its
    // tiles were not all cut).
    WriteResult Result() const;

  private:
    struct Work;
    std::unique_ptr<Work> work_;
};

}  // namespace picture
