#include "platform/Memory.hpp"

#include <malloc.h>

namespace mufflin::platform {

namespace {

// glibc's own starting values; fixing them is what stops the drift.
constexpr int largeBlock = 128 * 1024;
constexpr int freeTop = 128 * 1024;

} // namespace

void keepHeapCompact() {
    mallopt(M_MMAP_THRESHOLD, largeBlock);
    mallopt(M_TRIM_THRESHOLD, freeTop);
}

} // namespace mufflin::platform
