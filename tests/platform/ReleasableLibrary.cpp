// The library the memory tests load and unload; see ReleasableLibrary.hpp.
#include "ReleasableLibrary.hpp"

#include <array>

namespace {

constexpr auto table = [] {
    std::array<unsigned char, mufflin::test::kReleasableTableSize> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = mufflin::test::releasableTableByte(i);
    return bytes;
}();

} // namespace

extern "C" __attribute__((visibility("default"))) const unsigned char* mufflinReleasableTable() {
    return table.data();
}
