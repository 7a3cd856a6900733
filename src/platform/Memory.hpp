#pragma once
// How the program gives memory back to the system. The program lives all day with images
// the size of a window coming and going (the panel's, the overlays'); glibc raises its
// thresholds after each large block it frees, so later blocks come from the heap and their
// room stays with the program once they are freed. And once a window has drawn, the pages
// of library code, constant data and font files it ran through stay mapped into the
// program, counted as its own, long after the window has gone. Main thread.

#include <QByteArrayView>
#include <QtGlobal>

#include <vector>

namespace mufflin::platform {

// Fixed thresholds: large blocks are mapped on their own and given back when freed, and
// free room at the top of the heap goes back. Once, at start, before threads allocate.
void keepHeapCompact();

// A mapping of the program's addresses, [start, end), and how much of it is resident.
struct ResidentRange {
    quintptr start = 0;
    quintptr end = 0;
    qint64 residentKb = 0;
    bool operator==(const ResidentRange&) const = default;
};

// From the text of /proc/<pid>/smaps: the mappings whose resident pages may be dropped and
// read back as they were, because each is a clean page of a file on disk, mapped read-only
// (code, constant data, fonts). A mapping that holds a page of the program's own (an
// anonymous page, a dirty or swapped-out one: relocated data) is never one, nor one that is
// writable, locked, a device's, special ([vdso]), or of a file that lives only in memory
// (memfd, shared memory, a deleted file), whose pages dropping would not free.
std::vector<ResidentRange> releasableFileMappings(QByteArrayView smaps);

// Drops this process's resident pages of those mappings and gives the heap's free pages
// back; the bytes of file pages dropped. What is used again comes back from the page cache
// as a minor fault. Takes a few milliseconds: never on a path the user waits for.
qint64 releaseIdlePages();

} // namespace mufflin::platform
