// Which of the program's mappings give their resident pages back, read from the text of
// /proc/<pid>/smaps with the mappings that cannot go away meanwhile, and the real release on
// mappings of this test program.
#include "platform/Memory.hpp"

#include "ReleasableLibrary.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace mufflin {
namespace {

using platform::AddressRange;
using platform::HeldMappings;
using platform::RenderLoop;
using platform::ResidentRange;

// One smaps entry: its header and the fields that differ from a clean, resident page.
std::string entry(const std::string& header, const std::string& fields = {}) {
    std::string text = header + "\nSize:                  8 kB\nRss:                   8 kB\n"
                                "Shared_Clean:          0 kB\nPrivate_Clean:         8 kB\n";
    text += fields.empty() ? "Private_Dirty:         0 kB\nAnonymous:             0 kB\n" : fields;
    return text + "THPeligible:           0\nVmFlags: rd mr mw me\n";
}

std::vector<ResidentRange> releasable(const std::string& smaps, const HeldMappings& held,
                                      RenderLoop loop = RenderLoop::mainThread) {
    return platform::releasableRanges(QByteArrayView(smaps.data(), smaps.size()), held, loop);
}

TEST(ReleasableRangesTest, OnlyCleanResidentPagesOfAFileOnDiskMappedReadOnly) {
    // Every entry lies in a library the loader holds, so its own fields decide.
    const HeldMappings held{{{"/usr/lib/libfoo.so.6", {{0x7f0000000000, 0x7f0000010000}}}}, {}};
    const std::string lib = "7f0000000000-7f0000002000 r-xp 00002000 fe:00 1234   /usr/lib/libfoo.so.6";
    struct Case {
        const char* what;
        std::string text;
        bool released;
    };
    const Case cases[] = {
        {"code of a library", entry(lib), true},
        {"constant data", entry("7f0000000000-7f0000002000 r--p 00000000 fe:00 1234 /usr/lib/libfoo.so.6"),
         true},
        {"relocated data (anonymous pages)",
         entry("7f0000000000-7f0000002000 r--p 00010000 fe:00 1234 /usr/lib/libfoo.so.6",
               "Private_Dirty:         4 kB\nAnonymous:             4 kB\n"),
         false},
        {"a dirty page", entry(lib, "Private_Dirty:         4 kB\n"), false},
        {"a dirty shared page", entry(lib, "Shared_Dirty:          4 kB\n"), false},
        {"a swapped-out page", entry(lib, "Swap:                  4 kB\n"), false},
        {"locked pages", entry(lib, "Locked:                8 kB\n"), false},
        {"nothing resident", entry(lib, "Rss:                   0 kB\n"), false},
        {"writable", entry("7f0000000000-7f0000002000 rw-p 00020000 fe:00 1234 /usr/lib/libfoo.so.6"), false},
        {"writable and shared", entry("7f0000000000-7f0000002000 rw-s 00000000 fe:00 99 /home/u/.cache/db"),
         false},
        {"no access", entry("7f0000000000-7f0000002000 ---p 00000000 fe:00 1234 /usr/lib/libfoo.so.6"),
         false},
        {"anonymous", entry("7f0000000000-7f0000002000 r--p 00000000 00:00 0"), false},
        {"the heap", entry("7f0000000000-7f0000002000 rw-p 00000000 00:00 0    [heap]"), false},
        {"[vvar]", entry("7f0000000000-7f0000002000 r--p 00000000 00:00 0    [vvar]"), false},
        {"[vdso]", entry("7f0000000000-7f0000002000 r-xp 00000000 00:00 0    [vdso]"), false},
        {"a device", entry("7f0000000000-7f0000002000 r--s 00000000 00:05 512 /dev/dri/card0"), false},
        {"shared memory", entry("7f0000000000-7f0000002000 r--s 00000000 00:1a 8 /dev/shm/pulse-shm-1"),
         false},
        {"a memfd",
         entry("7f0000000000-7f0000002000 r--s 00000000 00:01 2048 /memfd:pipewire-memfd (deleted)"), false},
        {"System V shared memory",
         entry("7f0000000000-7f0000002000 r--s 00000000 00:01 3 /SYSV00000000 (deleted)"), false},
        {"a deleted file", entry("7f0000000000-7f0000002000 r--p 00000000 fe:00 41 /tmp/x.qmlc (deleted)"),
         false},
        {"locked by its flags",
         entry(lib, "Private_Dirty:         0 kB\nAnonymous:             0 kB\nVmFlags: rd ex lo\n"), false},
        {"device IO by its flags",
         entry(lib, "Private_Dirty:         0 kB\nAnonymous:             0 kB\nVmFlags: rd io pf\n"), false},
        {"huge pages",
         entry(lib, "Private_Dirty:         0 kB\nAnonymous:             0 kB\nVmFlags: rd ht\n"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(releasable(c.text, held).size(), c.released ? 1U : 0U) << c.what;

    // Entries one after another: each is judged on its own fields, the last one too, and a
    // text without the last newline still ends it.
    std::string text = entry(lib) +
                       entry("7f0000002000-7f0000004000 r--p 00010000 fe:00 1234 /usr/lib/libfoo.so.6",
                             "Anonymous:             4 kB\n") +
                       entry("7f0000004000-7f0000005000 r--p 00012000 fe:00 1234 /usr/lib/libfoo.so.6");
    text.pop_back();
    EXPECT_EQ(releasable(text, held), (std::vector<ResidentRange>{{0x7f0000000000, 0x7f0000002000, 8, 8},
                                                                  {0x7f0000004000, 0x7f0000005000, 8, 8}}));
    EXPECT_TRUE(releasable("garbage\nRss: 8 kB\n", held).empty());
}

// A sample of the demo's map with the panel open (tests/platform/fixtures/demo.smaps), and
// what the loader listed and the main thread's font cache held when it was read.
std::string demoSmaps() {
    QFile file(QStringLiteral(MUFFLIN_INPUT_FIXTURES "/demo.smaps"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

const HeldMappings demoHeld{
    {
        {"", {{0x555555554000, 0x5555557f6000}, {0x5555557f6000, 0x555555b4e000}}},
        {"/lib/x86_64-linux-gnu/libQt6Quick.so.6",
         {{0x7f1000000000, 0x7f1000080000},
          {0x7f1000080000, 0x7f1000400000},
          {0x7f1000400000, 0x7f1000500000}}},
        {"/lib/x86_64-linux-gnu/libfreetype.so.6", {{0x7f1080000000, 0x7f1080020000}}},
        {"/lib/x86_64-linux-gnu/libGLdispatch.so.0", {{0x7f1100000000, 0x7f1100020000}}},
        // Listed, but an anonymous mapping is where it was.
        {"/lib/x86_64-linux-gnu/libQt6Svg.so.6", {{0x7f1200000000, 0x7f1200040000}}},
        {"/lib/x86_64-linux-gnu/libpipewire-0.3.so.0", {{0x7f2000000000, 0x7f2000060000}}},
        {"/usr/lib/x86_64-linux-gnu/pipewire-0.3/libpipewire-module-client-node.so",
         {{0x7f2010000000, 0x7f2010010000}}},
        {"/usr/lib/x86_64-linux-gnu/spa-0.2/support/libspa-support.so", {{0x7f2020000000, 0x7f2020010000}}},
        {"/usr/lib/x86_64-linux-gnu/spa-0.2/audioconvert/libspa-audioconvert.so",
         {{0x7f2030000000, 0x7f2030040000}}},
        {"/lib/x86_64-linux-gnu/libc.so.6",
         {{0x7f2040000000, 0x7f2040028000}, {0x7f2040028000, 0x7f204017d000}}},
        {"/lib/x86_64-linux-gnu/libm.so.6", {{0x7f2050000000, 0x7f2050078000}}},
        {"/lib/x86_64-linux-gnu/libstdc++.so.6", {{0x7f2060000000, 0x7f2060100000}}},
        {"/lib/x86_64-linux-gnu/libgcc_s.so.1", {{0x7f2070000000, 0x7f2070018000}}},
        {"/lib64/ld-linux-x86-64.so.2", {{0x7f2080000000, 0x7f2080025000}}},
    },
    {{0x7f3000000000, 0x7f3000043000}}, // Inter-SemiBold
};

TEST(ReleasableRangesTest, OnlyWhatNoOtherThreadCanUnmapAndTheRealTimeThreadNeverRuns) {
    struct Kind {
        quintptr start;
        const char* what;
        bool released;
    };
    const Kind kinds[] = {
        {0x555555554000, "the executable's constant data, which its real-time code reads", false},
        {0x5555557f6000, "the executable's code, its real-time code among it", false},
        {0x555555b4e000, "the executable's relocated data", false},
        {0x555555b6b000, "the executable's data", false},
        {0x555556a00000, "the heap", false},
        {0x7f1000000000, "a library's headers", true},
        {0x7f1000080000, "a library's code", true},
        {0x7f1000400000, "a library's constant data", true},
        {0x7f1000500000, "a library's relocated data", false},
        {0x7f1000520000, "a library's data (writable)", false},
        {0x7f1080000000, "the font engine's code", true},
        {0x7f1100000000, "a library's code it patched (dirty)", false},
        {0x7f1200000000, "an anonymous mapping where a listed library was", false},
        {0x7f2000000000, "libpipewire", false},
        {0x7f2010000000, "a PipeWire module", false},
        {0x7f2020000000, "an SPA plugin", false},
        {0x7f2030000000, "another SPA plugin", false},
        {0x7f2040000000, "libc's constant data", false},
        {0x7f2040028000, "libc's code", false},
        {0x7f2050000000, "libm", false},
        {0x7f2060000000, "libstdc++", false},
        {0x7f2070000000, "libgcc_s", false},
        {0x7f2080000000, "the loader", false},
        {0x7f3000000000, "a font of the main thread's font cache", true},
        {0x7f3000043000, "a font mapped by another thread", false},
        {0x7f3000100000, "fontconfig's cache", false},
        {0x7f3000200000, "the locale archive", false},
        {0x7f4000000000, "Qt's JavaScript heap (memfd)", false},
        {0x7f4000100000, "PipeWire's buffers (memfd)", false},
        {0x7f4000200000, "a deleted file", false},
        {0x7ffc00000000, "the stack", false},
        {0x7ffc00100000, "[vvar]", false},
        {0x7ffc00104000, "[vdso]", false},
    };
    const std::string smaps = demoSmaps();
    const auto ranges = releasable(smaps, demoHeld);
    std::set<quintptr> released;
    for (const ResidentRange& range : ranges)
        released.insert(range.start);
    for (const Kind& kind : kinds)
        EXPECT_EQ(released.count(kind.start), kind.released ? 1U : 0U) << kind.what;
    EXPECT_EQ(released.size(), 5U);

    // The library's code: resident, and of that the program's own (mapped by no other).
    const auto code = std::find_if(ranges.begin(), ranges.end(),
                                   [](const ResidentRange& range) { return range.start == 0x7f1000080000; });
    ASSERT_NE(code, ranges.end());
    EXPECT_EQ(code->residentKb, 3000);
    EXPECT_EQ(code->ownKb, 100);
}

TEST(ReleasableRangesTest, WithARenderThreadOfQtQuicksOwnOnlyTheHeapIsTrimmed) {
    EXPECT_TRUE(releasable(demoSmaps(), demoHeld, RenderLoop::ownThread).empty());
}

// The resident kB of the mapping that holds `address`, from this program's smaps.
qint64 residentKb(const void* address) {
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    bool inside = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        if (!first.isEmpty() && !first.endsWith(':')) {
            // A header: this mapping's or another's.
            const QList<QByteArray> range = first.split('-');
            const auto at = quintptr(address);
            inside = range.size() == 2 && range[0].toULongLong(nullptr, 16) <= at &&
                     at < range[1].toULongLong(nullptr, 16);
        } else if (inside && first == "Rss:") {
            return line.mid(4).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

bool holdsTheTable(const unsigned char* table) {
    for (std::size_t i = 0; i < test::kReleasableTableSize; ++i)
        if (table[i] != test::releasableTableByte(i)) return false;
    return true;
}

TEST(ReleaseIdlePagesTest, DropsALoadedLibrarysCleanPagesAndNoPageOfLiveData) {
    // A library the loader holds: its constant data goes, and reads back as it was.
    void* library = test::openReleasableLibrary();
    ASSERT_NE(library, nullptr) << dlerror();
    const unsigned char* table =
        reinterpret_cast<test::ReleasableTable>(dlsym(library, test::kReleasableTableSymbol))();
    ASSERT_TRUE(holdsTheTable(table));
    const qint64 tableKb = test::kReleasableTableSize / 1024;
    ASSERT_GE(residentKb(table), tableKb);

    const long page = sysconf(_SC_PAGESIZE);
    const qsizetype size = 16 * page;
    // A file with a name: one that was never linked reads as deleted, and is kept.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("pages")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray content(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        content[i] = char('a' + i % 26);
    file.write(content);
    file.flush();
    // Written back: a page the disk has yet to take reads as dirty.
    fdatasync(file.handle());

    // Read-only and clean, but mapped by the program itself, as any library might do on any
    // thread: nothing stops its unmapping, so it stays.
    auto* readOnly = static_cast<const char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.handle(), 0));
    // Private and written: the written page is the program's own.
    auto* written =
        static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, file.handle(), 0));
    auto* anonymous =
        static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(readOnly, MAP_FAILED);
    ASSERT_NE(written, MAP_FAILED);
    ASSERT_NE(anonymous, MAP_FAILED);
    long sum = 0;
    for (qsizetype i = 0; i < size; i += page)
        sum += readOnly[i];
    written[page] = '#';
    std::memset(anonymous, '*', size);
    // Heap blocks, a large one (a mapping of its own at glibc's first threshold) and a small one.
    auto* large = static_cast<char*>(std::malloc(256 * 1024));
    auto* small = static_cast<char*>(std::malloc(64));
    std::memset(large, '+', 256 * 1024);
    std::memset(small, '-', 64);
    EXPECT_GT(sum, 0);
    ASSERT_EQ(residentKb(readOnly), size / 1024);

    const platform::ReleasedMemory released = platform::releaseIdlePages(RenderLoop::mainThread);
    EXPECT_EQ(residentKb(table), 0);
    EXPECT_GE(released.droppedKb, tableKb);
    // Another test program may map the library too, which makes its pages shared.
    EXPECT_LE(released.ownKb, released.droppedKb);
    EXPECT_GT(released.residentBeforeKb, 0);
    EXPECT_GT(released.residentAfterKb, 0);
    EXPECT_TRUE(holdsTheTable(table));
    EXPECT_EQ(residentKb(readOnly), size / 1024);
    EXPECT_EQ(std::memcmp(readOnly, content.constData(), size), 0);
    EXPECT_EQ(written[page], '#');
    EXPECT_EQ(written[0], 'a');
    EXPECT_EQ(anonymous[0], '*');
    EXPECT_EQ(anonymous[size - 1], '*');
    EXPECT_EQ(large[0], '+');
    EXPECT_EQ(large[256 * 1024 - 1], '+');
    EXPECT_EQ(small[63], '-');

    // With a render thread of Qt Quick's, the library's pages stay.
    const qint64 readBack = residentKb(table);
    EXPECT_GE(readBack, tableKb);
    EXPECT_EQ(platform::releaseIdlePages(RenderLoop::ownThread).droppedKb, 0);
    EXPECT_EQ(residentKb(table), readBack);

    std::free(large);
    std::free(small);
    munmap(const_cast<char*>(readOnly), size);
    munmap(written, size);
    munmap(anonymous, size);
    dlclose(library);
}

} // namespace
} // namespace mufflin
