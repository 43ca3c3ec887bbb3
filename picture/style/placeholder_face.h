#pragma once

#include <cstdint>
#include <vector>

namespace picture {

// The face of a member without an avatar: a neutral grey silhouette, a head over shoulders on
// a light grey ground, anti-aliased, `size` pixels square (the face's shape is cut afterwards,
// as for an avatar). Small faces are drawn once and copied; very large ones are computed row by
// row as they are copied, so a huge face costs no picture of its own. Read-only once made.
class PlaceholderFace {
  public:
    explicit PlaceholderFace(int size);

    // Writes columns left..right-1 of face row `y` as BGR pixels at `target`.
    void CopyRow(int y, int left, int right, std::uint8_t* target) const;

  private:
    std::uint8_t GreyAt(int x, int y) const;

    int size_ = 0;
    std::vector<std::uint8_t> grey_;  // size_ x size_ when drawn once, else empty
};

}  // namespace picture
