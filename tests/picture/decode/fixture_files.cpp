/*
 * Reads fixture files whole as raw bytes from an images folder under the test data root; a file
 * that cannot be opened reads as an empty vector.
 */
#include "tests/picture/decode/fixture_files.h"

#include <fstream>
#include <iterator>

namespace picture::testing {

std::filesystem::path ImagesFolder() {
    return std::filesystem::path(MOSARO_TEST_DATA) / "images";
}

std::vector<std::uint8_t> ReadFixture(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadImageFixture(const std::string& name) {
    return ReadFixture(ImagesFolder() / name);
}

}  // namespace picture::testing
