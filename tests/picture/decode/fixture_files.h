#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace picture::testing {

// The picture fixtures made by tests/data/images/make_images.py.
std::filesystem::path ImagesFolder();
std::vector<std::uint8_t> ReadFixture(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadImageFixture(const std::string& name);

}  // namespace picture::testing
