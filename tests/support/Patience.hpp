#pragma once
// How long a test waits for real processes (servers, compositors, trays, the program itself)
// to do what it expects. A wait ends as soon as the thing happens, so a generous limit costs
// a passing run nothing; it is sized for a sanitizer build on two cores that another build
// keeps busy. How fast something happened, where that matters, is recorded, not asserted.

namespace mufflin::test {

inline constexpr int kPatienceMs = 30000;
inline constexpr double kPatienceSeconds = kPatienceMs / 1000.0;

} // namespace mufflin::test
