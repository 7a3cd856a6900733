#pragma once
// How the program's heap gives memory back to the system. The program lives all day with
// images the size of a window coming and going (the panel's, the overlays'); glibc raises
// its thresholds after each large block it frees, so later blocks come from the heap and
// their room stays with the program once they are freed. Main thread, at start.

namespace mufflin::platform {

// Fixed thresholds: large blocks are mapped on their own and given back when freed, and
// free room at the top of the heap goes back. Once, at start, before threads allocate.
void keepHeapCompact();

} // namespace mufflin::platform
