#include "platform/Memory.hpp"

#include <QFile>
#include <QtGui/private/qfont_p.h>
#include <QtGui/private/qfontengine_ft_p.h>

#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace mufflin::platform {

namespace {

// glibc's own starting values; fixing them is what stops the drift.
constexpr int largeBlock = 128 * 1024;
constexpr int freeTop = 128 * 1024;

// The start of the file names of the libraries the real-time thread runs while a tap runs:
// PipeWire's client library and the modules it loads (the client node's cycle among them),
// SPA's plugins (the data loop, its system calls), the C, maths and C++ runtimes and the
// unwinder beneath them, and the loader (the first call through a lazily bound symbol,
// thread-local storage).
constexpr std::array<QByteArrayView, 7> realTimeLibraries{"libpipewire-", "libspa-",     "libc.so", "libm.so",
                                                          "libstdc++.so", "libgcc_s.so", "ld-linux"};

// One smaps entry as far as the choice needs it.
struct Mapping {
    ResidentRange range;
    QByteArrayView permissions;
    QByteArrayView path;
    quint64 inode = 0;
    // Pages that are the program's own or that it must keep: anonymous, dirty, swapped out,
    // locked.
    qint64 keptKb = 0;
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
                     number<quintptr>(addresses.sliced(dash + 1), 16)};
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
    else if (name == "Private_Clean")
        mapping.range.ownKb = kb;
    else if (name == "Anonymous" || name == "Private_Dirty" || name == "Shared_Dirty" || name == "Swap" ||
             name == "Locked")
        mapping.keptKb += kb;
}

// Clean, resident pages of a file on disk, mapped read-only: dropped, they read back as they
// were. A file that lives only in memory (memfd, shared memory, a deleted file) would free
// nothing.
bool isCleanFile(const Mapping& mapping) {
    const QByteArrayView path = mapping.path;
    const bool diskFile = mapping.inode != 0 && path.startsWith('/') && !path.startsWith("/dev/") &&
                          !path.startsWith("/memfd:") && !path.startsWith("/SYSV") &&
                          !path.endsWith("(deleted)");
    return diskFile && mapping.permissions[0] == 'r' && mapping.permissions[1] != 'w' &&
           mapping.range.residentKb > 0 && mapping.keptKb == 0 && !mapping.special;
}

// Whether the real-time thread runs the object while a tap runs. The executable (no name)
// stays whole: its real-time code reads its constants from the executable's read-only data
// and runs in the program's own code around it (the IO blocks, the simulated server's IO
// threads).
bool runsInRealTime(QByteArrayView name) {
    if (name.isEmpty()) return true;
    const QByteArrayView file = name.sliced(name.lastIndexOf('/') + 1);
    return std::any_of(realTimeLibraries.begin(), realTimeLibraries.end(),
                       [&](QByteArrayView start) { return file.startsWith(start); });
}

// Whether the mapping lies wholly in a range that cannot go away during the release. Nothing
// else is: another thread may unmap it at any moment (files other libraries map on their
// own, such as fontconfig's caches and the locale archive, another thread's fonts, the
// heap's large blocks), and a mapping of live data could take its place before the drop.
bool isHeld(const ResidentRange& range, const HeldMappings& held) {
    const auto within = [&](const AddressRange& r) { return r.start <= range.start && range.end <= r.end; };
    for (const LoadedObject& object : held.objects)
        if (std::any_of(object.readOnly.begin(), object.readOnly.end(), within))
            return !runsInRealTime(object.name);
    return std::any_of(held.ownFonts.begin(), held.ownFonts.end(), within);
}

AddressRange pagesOf(quintptr start, quintptr size) {
    static const quintptr mask = quintptr(sysconf(_SC_PAGESIZE)) - 1;
    return {start & ~mask, (start + size + mask) & ~mask};
}

// Text relocations write into an object's read-only pages, and the loader applies them
// after it has listed the object.
bool relocatesItsText(ElfW(Addr) base, const ElfW(Phdr) & dynamic) {
    for (auto* entry = reinterpret_cast<const ElfW(Dyn)*>(base + dynamic.p_vaddr); entry->d_tag != DT_NULL;
         ++entry)
        if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)))
            return true;
    return false;
}

int listObject(dl_phdr_info* info, size_t, void* data) {
    LoadedObject object{QByteArray(info->dlpi_name ? info->dlpi_name : ""), {}};
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_DYNAMIC && relocatesItsText(info->dlpi_addr, segment)) return 0;
        if (segment.p_type == PT_LOAD && !(segment.p_flags & PF_W))
            object.readOnly.push_back(pagesOf(info->dlpi_addr + segment.p_vaddr, segment.p_memsz));
    }
    static_cast<std::vector<LoadedObject>*>(data)->push_back(std::move(object));
    return 0;
}

// The font files FreeType mapped for this thread's font cache. Qt keeps a font cache and a
// FreeType library for each thread: a face that an engine of this cache holds goes only when
// this thread lets go of the engine.
std::vector<AddressRange> ownFontFiles() {
    std::vector<AddressRange> fonts;
    const QFontCache* cache = QFontCache::instance();
    for (auto engine = cache->engineCacheCount.keyBegin(); engine != cache->engineCacheCount.keyEnd();
         ++engine) {
        if ((*engine)->type() != QFontEngine::Freetype) continue;
        const FT_Face face = static_cast<const QFontEngineFT*>(*engine)->non_locked_face();
        if (face && face->stream && face->stream->base)
            fonts.push_back(pagesOf(quintptr(face->stream->base), face->stream->size));
    }
    return fonts;
}

qint64 residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.value(1).toLongLong() * sysconf(_SC_PAGESIZE) / 1024;
}

struct Release {
    const std::function<void()>& afterReading;
    ReleasedMemory& released;
};

// The whole drop, in the first call of a walk over the loaded objects: glibc holds the
// loader's lock across the walk, and dlclose unmaps an object and takes it off the list only
// with that lock held, so an object listed here stays mapped until this returns; a dlopen
// meanwhile maps its object where nothing is mapped, and lists it only with the lock.
int dropWhileTheLoaderIsHeld(dl_phdr_info*, size_t, void* data) {
    auto& release = *static_cast<Release*>(data);
    HeldMappings held;
    // The lock is recursive: a walk inside this one lists every object.
    dl_iterate_phdr(listObject, &held.objects);
    held.ownFonts = ownFontFiles();
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QByteArray smaps = file.readAll();
    file.close();
    if (release.afterReading) release.afterReading();
    for (const ResidentRange& range : releasableRanges(smaps, held, RenderLoop::mainThread)) {
        // The pages stay in the page cache; the mapping reads them back when used again.
        if (madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_DONTNEED) == 0) {
            release.released.droppedKb += range.residentKb;
            release.released.ownKb += range.ownKb;
        }
    }
    return 1;
}

} // namespace

void keepHeapCompact() {
    mallopt(M_MMAP_THRESHOLD, largeBlock);
    mallopt(M_TRIM_THRESHOLD, freeTop);
}

std::vector<ResidentRange> releasableRanges(QByteArrayView smaps, const HeldMappings& held, RenderLoop loop) {
    std::vector<ResidentRange> ranges;
    // A render thread of Qt Quick's runs the views' code and the graphics driver's, and keeps
    // a font cache of its own: what it draws with is its to map, unmap and read back.
    if (loop == RenderLoop::ownThread) return ranges;
    Mapping mapping;
    bool inMapping = false;
    const auto finish = [&] {
        if (inMapping && isCleanFile(mapping) && isHeld(mapping.range, held)) ranges.push_back(mapping.range);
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

ReleasedMemory releaseIdlePages(RenderLoop loop, const std::function<void()>& afterReading) {
    ReleasedMemory released;
    released.residentBeforeKb = residentKb();
    // With a render thread of Qt Quick's no file page goes, so nothing is read and the
    // loader's lock is left alone: a dlopen or dlclose on another thread never waits for it.
    if (loop == RenderLoop::mainThread) {
        Release release{afterReading, released};
        dl_iterate_phdr(dropWhileTheLoaderIsHeld, &release);
    }
    malloc_trim(0);
    released.residentAfterKb = residentKb();
    return released;
}

} // namespace mufflin::platform
