#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cli {

// A picture file is read only up to this size, the most the network gives an avatar too.
inline constexpr std::size_t kMaxPictureFileBytes = std::size_t(256) << 20;

// Reads the whole of `path` into `bytes` when it is a regular file (links followed) of at most
// kMaxPictureFileBytes that gives no more than its size: a FIFO, device or socket, a sparse
// giant, or a system file that reads on without end is refused without blocking and without
// reading it whole. Gives an empty text, or why the file was not read.
std::string ReadPictureFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);

}  // namespace cli
