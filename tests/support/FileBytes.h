#pragma once
// A whole file read into memory, or written from it, for tests, benchmarks
// and fuzz targets that check or make files byte for byte.

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace quorvale::testing {

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates or replaces the file with `bytes`; throws when that fails.
inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace quorvale::testing
