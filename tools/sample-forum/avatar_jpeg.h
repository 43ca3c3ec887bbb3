#pragma once

#include <cstdint>
#include <string>

namespace sample_forum {

// A `size` x `size` baseline JPEG filled with one colour; empty when libjpeg fails.
std::string EncodeSolidJpeg(std::uint32_t rgb, int size);

}  // namespace sample_forum
