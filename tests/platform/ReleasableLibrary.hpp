#pragma once
// The library the memory tests load and unload (ReleasableLibrary.cpp): a table of constant
// data several pages long in a read-only segment of its file, whose bytes both sides know.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

namespace mufflin::test {

inline constexpr std::size_t kReleasableTableSize = 64 * 1024;
inline constexpr const char* kReleasableTableSymbol = "mufflinReleasableTable";
using ReleasableTable = const unsigned char* (*)();

constexpr unsigned char releasableTableByte(std::size_t i) {
    return static_cast<unsigned char>(i * 7 + i / 4096);
}

#ifdef MUFFLIN_RELEASABLE_LIBRARY
// Loads the library once its file is on disk: the pages of a file just built are dirty in
// the page cache until written back, and are kept.
inline void* openReleasableLibrary() {
    const int file = open(MUFFLIN_RELEASABLE_LIBRARY, O_RDONLY);
    const bool written = file >= 0 && fdatasync(file) == 0;
    if (file >= 0) close(file);
    return written ? dlopen(MUFFLIN_RELEASABLE_LIBRARY, RTLD_NOW | RTLD_LOCAL) : nullptr;
}
#endif

} // namespace mufflin::test
