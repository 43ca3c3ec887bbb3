#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace picture::testing {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// A baseline JPEG (quality 100, no chroma subsampling, so solid colours come back within a
// step or two) of the pixels `colour(x, y)` gives.
// With `halvedChroma`, colour is kept at half resolution both ways (4:2:0), as most cameras
// and forums save it.
std::vector<std::uint8_t> EncodeJpeg(int width, int height,
                                     const std::function<Rgb(int x, int y)>& colour,
                                     bool halvedChroma = false);
std::vector<std::uint8_t> SolidJpeg(int width, int height, Rgb colour);
// One colour at the given opacity, as an 8-bit RGBA PNG (interlaced when asked) and as a
// lossless WebP.
std::vector<std::uint8_t> SolidPng(int width, int height, Rgb colour, std::uint8_t alpha = 255,
                                   bool interlaced = false);
std::vector<std::uint8_t> SolidWebp(int width, int height, Rgb colour, std::uint8_t alpha = 255);

// The pixels `colour(x, y)` gives, with the opacity `alpha(x, y)` gives, as an 8-bit RGBA PNG
// (interlaced when asked; RGB when `alpha` is empty), and as a WebP, lossless or lossy.
std::vector<std::uint8_t> EncodePng(int width, int height,
                                    const std::function<Rgb(int x, int y)>& colour,
                                    const std::function<std::uint8_t(int x, int y)>& alpha = {},
                                    bool interlaced = false);
std::vector<std::uint8_t> EncodeWebp(int width, int height,
                                     const std::function<Rgb(int x, int y)>& colour, bool lossless,
                                     const std::function<std::uint8_t(int x, int y)>& alpha = {});

// A PNG decoded by libspng into 8-bit RGB rows, with CRC and Adler-32 checks on; `error` is
// libspng's reason when it cannot be.
struct DecodedPng {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::string error;
};
DecodedPng DecodePng(const std::vector<std::uint8_t>& png);

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
// The whole file as text; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempFolder {
  public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }
    // Names of the entries, sorted.
    std::vector<std::string> Entries() const;

  private:
    std::filesystem::path path_;
};

}  // namespace picture::testing
