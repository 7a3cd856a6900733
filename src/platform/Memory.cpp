#include "platform/Memory.hpp"

#include <QFile>

#include <malloc.h>
#include <sys/mman.h>

#include <array>
#include <charconv>

namespace mufflin::platform {

namespace {

// glibc's own starting values; fixing them is what stops the drift.
constexpr int largeBlock = 128 * 1024;
constexpr int freeTop = 128 * 1024;

// One smaps entry as far as the choice needs it.
struct Mapping {
    ResidentRange range;
    QByteArrayView permissions;
    QByteArrayView path;
    quint64 inode = 0;
    // Pages that are the program's own or that it must keep: anonymous, dirty, swapped out,
    // locked.
    qint64 ownKb = 0;
    bool special = false; // VmFlags of a locked, device or hugetlb mapping, or userfaultfd's
};

QByteArrayView nextField(QByteArrayView& line) {
    while (!line.isEmpty() && line.front() == ' ')
        line = line.sliced(1);
    const qsizetype end = line.indexOf(' ');
    const QByteArrayView field = end < 0 ? line : line.first(end);
    line = end < 0 ? QByteArrayView() : line.sliced(end);
    return field;
}

template <typename T> T number(QByteArrayView text, int base = 10) {
    T value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, base);
    return value;
}

// "7f00-7f80 r-xp 00000000 08:01 1234   /usr/lib/libfoo.so"; false when it is no header.
bool readHeader(QByteArrayView line, Mapping& mapping) {
    const QByteArrayView addresses = nextField(line);
    const qsizetype dash = addresses.indexOf('-');
    if (dash <= 0) return false;
    const QByteArrayView permissions = nextField(line);
    nextField(line); // offset
    nextField(line); // device
    const QByteArrayView inode = nextField(line);
    if (permissions.size() != 4 || inode.isEmpty()) return false;
    mapping = {};
    mapping.range = {number<quintptr>(addresses.first(dash), 16),
                     number<quintptr>(addresses.sliced(dash + 1), 16), 0};
    mapping.permissions = permissions;
    mapping.inode = number<quint64>(inode);
    mapping.path = line.trimmed();
    return true;
}

void readField(QByteArrayView line, Mapping& mapping) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return;
    const QByteArrayView name = line.first(colon);
    const QByteArrayView value = line.sliced(colon + 1).trimmed();
    if (name == "VmFlags") {
        static constexpr std::array<QByteArrayView, 6> kept{"lo", "io", "pf", "ht", "um", "uw"};
        for (QByteArrayView flags = value; !flags.isEmpty();) {
            const QByteArrayView flag = nextField(flags);
            for (const QByteArrayView k : kept)
                mapping.special = mapping.special || flag == k;
        }
        return;
    }
    const qint64 kb = number<qint64>(value.first(std::max<qsizetype>(0, value.indexOf(' '))));
    if (name == "Rss")
        mapping.range.residentKb = kb;
    else if (name == "Anonymous" || name == "Private_Dirty" || name == "Shared_Dirty" || name == "Swap" ||
             name == "Locked")
        mapping.ownKb += kb;
}

bool isReleasable(const Mapping& mapping) {
    const QByteArrayView path = mapping.path;
    const bool diskFile = mapping.inode != 0 && path.startsWith('/') && !path.startsWith("/dev/") &&
                          !path.startsWith("/memfd:") && !path.startsWith("/SYSV") &&
                          !path.endsWith("(deleted)");
    return diskFile && mapping.permissions[0] == 'r' && mapping.permissions[1] != 'w' &&
           mapping.range.residentKb > 0 && mapping.ownKb == 0 && !mapping.special;
}

} // namespace

void keepHeapCompact() {
    mallopt(M_MMAP_THRESHOLD, largeBlock);
    mallopt(M_TRIM_THRESHOLD, freeTop);
}

std::vector<ResidentRange> releasableFileMappings(QByteArrayView smaps) {
    std::vector<ResidentRange> ranges;
    Mapping mapping;
    bool inMapping = false;
    const auto finish = [&] {
        if (inMapping && isReleasable(mapping)) ranges.push_back(mapping.range);
    };
    while (!smaps.isEmpty()) {
        const qsizetype end = smaps.indexOf('\n');
        const QByteArrayView line = end < 0 ? smaps : smaps.first(end);
        smaps = end < 0 ? QByteArrayView() : smaps.sliced(end + 1);
        // A field's name ends in a colon; a header starts with an address range.
        const qsizetype space = line.indexOf(' ');
        const bool field = space > 0 && line[space - 1] == ':';
        if (field) {
            if (inMapping) readField(line, mapping);
            continue;
        }
        finish();
        Mapping next;
        inMapping = readHeader(line, next);
        if (inMapping) mapping = next;
    }
    finish();
    return ranges;
}

qint64 releaseIdlePages() {
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray smaps = file.readAll();
    file.close();
    qint64 released = 0;
    // Read and dropped on this thread in one go: the program's other threads map and unmap
    // no files while its views are hidden, so a range still holds what smaps said it held.
    for (const ResidentRange& range : releasableFileMappings(smaps)) {
        // The pages stay in the page cache; the mapping reads them back when used again.
        if (madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_DONTNEED) == 0)
            released += range.residentKb * 1024;
    }
    malloc_trim(0);
    return released;
}

} // namespace mufflin::platform
