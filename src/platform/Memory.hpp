#pragma once
// How the program gives memory back to the system. The program lives all day with images
// the size of a window coming and going (the panel's, the overlays'); glibc raises its
// thresholds after each large block it frees, so later blocks come from the heap and their
// room stays with the program once they are freed. And once a window has drawn, the pages
// of library code, constant data and font files it ran through stay mapped into the
// program, counted as its own, long after the window has gone.
// Dropping a page is safe only where it reads back as it was: the release drops pages of
// mappings that no other thread can unmap while it runs (a new mapping in the same place
// would lose its data), and never the code the real-time audio thread runs, which must not
// fault. Main thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace mufflin::platform {

// Fixed thresholds: large blocks are mapped on their own and given back when freed, and
// free room at the top of the heap goes back. Once, at start, before threads allocate.
void keepHeapCompact();

// Where Qt Quick draws the views: on the main thread (also while it has drawn nothing yet),
// or on a render thread of its own.
enum class RenderLoop { mainThread, ownThread };

// A range of the program's addresses, [start, end).
struct AddressRange {
    quintptr start = 0;
    quintptr end = 0;
    bool operator==(const AddressRange&) const = default;
};

// An object the dynamic loader keeps loaded: its name as the loader gives it (empty for the
// executable) and the pages of its read-only segments.
struct LoadedObject {
    QByteArray name;
    std::vector<AddressRange> readOnly;
};

// The mappings that no other thread can unmap while the release runs.
struct HeldMappings {
    // Listed by the loader while its lock is held: nothing can unload them meanwhile.
    std::vector<LoadedObject> objects;
    // The font files of the releasing thread's own font cache, which only that thread changes.
    std::vector<AddressRange> ownFonts;
};

// A mapping whose resident pages go: how many kB are resident, and how many of those are the
// program's own (Private_Clean); the others stay in memory for the programs that share them.
struct ResidentRange {
    quintptr start = 0;
    quintptr end = 0;
    qint64 residentKb = 0;
    qint64 ownKb = 0;
    bool operator==(const ResidentRange&) const = default;
};

// From the text of /proc/<pid>/smaps: the mappings whose resident pages may be dropped and
// read back as they were. Each is a clean, resident page of a file on disk, mapped read-only
// (an anonymous, dirty, swapped-out, writable, locked, device or special mapping never is,
// nor one of a file that lives only in memory), and lies wholly in a mapping `held` vouches
// for, but not in an object the real-time thread runs while a tap runs (PipeWire's library
// and modules, SPA's plugins, the C and C++ runtimes beneath them, the loader, and the
// executable, whose code and constants the real-time code is part of). With a render thread
// of Qt Quick's, none: only the heap's free pages go.
std::vector<ResidentRange> releasableRanges(QByteArrayView smaps, const HeldMappings& held, RenderLoop loop);

// What a release did, for the log.
struct ReleasedMemory {
    // Resident pages of files dropped, and of those the program's own.
    qint64 droppedKb = 0;
    qint64 ownKb = 0;
    // The program's resident memory before and after, the heap's free pages included.
    qint64 residentBeforeKb = 0;
    qint64 residentAfterKb = 0;
};

// Drops this process's resident pages of the releasable ranges and gives the heap's free
// pages back. What is used again comes back from the page cache as a minor fault. Takes a
// few milliseconds: never on a path the user waits for. `afterReading` runs between the
// read of the map and the drop, where another thread's work could fall (tests). With a render
// thread of Qt Quick's only the heap is trimmed, and neither the map nor the loader's list is
// read.
ReleasedMemory releaseIdlePages(RenderLoop loop, const std::function<void()>& afterReading = {});

} // namespace mufflin::platform
