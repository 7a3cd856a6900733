// Which of the program's mappings give their resident pages back, read from the text of
// /proc/<pid>/smaps, and the real release on mappings of this test program.
#include "platform/Memory.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace mufflin {
namespace {

using platform::ResidentRange;

// One smaps entry: its header and the fields that differ from a clean, resident page.
std::string entry(const std::string& header, const std::string& fields = {}) {
    std::string text = header + "\nSize:                  8 kB\nRss:                   8 kB\n"
                                "Shared_Clean:          0 kB\nPrivate_Clean:         8 kB\n";
    text += fields.empty() ? "Private_Dirty:         0 kB\nAnonymous:             0 kB\n" : fields;
    return text + "THPeligible:           0\nVmFlags: rd mr mw me\n";
}

TEST(ReleasableMappingsTest, OnlyCleanResidentPagesOfAFileOnDiskMappedReadOnly) {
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
        {"a font mapped shared",
         entry("7f0000000000-7f0000002000 r--s 00000000 fe:00 77 /usr/share/fonts/a b.ttf"), true},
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
        {"the heap", entry("55af00000000-55af00100000 rw-p 00000000 00:00 0    [heap]"), false},
        {"the stack", entry("7ffc00000000-7ffc00021000 rw-p 00000000 00:00 0    [stack]"), false},
        {"[vvar]", entry("7ffc00100000-7ffc00104000 r--p 00000000 00:00 0    [vvar]"), false},
        {"[vdso]", entry("7ffc00104000-7ffc00106000 r-xp 00000000 00:00 0    [vdso]"), false},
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
    for (const Case& c : cases) {
        const auto ranges = platform::releasableFileMappings(QByteArrayView(c.text.data(), c.text.size()));
        EXPECT_EQ(ranges.size(), c.released ? 1U : 0U) << c.what;
    }

    // Entries one after another: each is judged on its own fields, the last one too, and a
    // text without the last newline still ends it.
    std::string text = entry(lib) +
                       entry("7f0000002000-7f0000004000 r--p 00010000 fe:00 1234 /usr/lib/libfoo.so.6",
                             "Anonymous:             4 kB\n") +
                       entry("7f0000004000-7f0000005000 r--p 00012000 fe:00 1234 /usr/lib/libfoo.so.6");
    text.pop_back();
    const auto ranges = platform::releasableFileMappings(QByteArrayView(text.data(), text.size()));
    EXPECT_EQ(ranges, (std::vector<ResidentRange>{{0x7f0000000000, 0x7f0000002000, 8},
                                                  {0x7f0000004000, 0x7f0000005000, 8}}));
    EXPECT_TRUE(platform::releasableFileMappings("garbage\nRss: 8 kB\n").empty());
}

// The resident kB of the mapping that starts at `address`, from this program's smaps.
qint64 residentKb(const void* address) {
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray start = QByteArray::number(quintptr(address), 16) + '-';
    bool inside = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray first = line.left(line.indexOf(' '));
        if (!first.isEmpty() && !first.endsWith(':'))
            inside = line.startsWith(start); // a header: this mapping's or another's
        else if (inside && first == "Rss:")
            return line.mid(4).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

TEST(ReleaseIdlePagesTest, DropsAFilesCleanPagesAndKeepsEveryPageOfTheProgramsOwn) {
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

    // Read-only: its pages go and read back as they were.
    auto* readOnly = static_cast<const char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.handle(), 0));
    // Private and written: the written page is the program's own.
    auto* written =
        static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, file.handle(), 0));
    // Written, then made read-only as the loader does with relocated data.
    auto* relocated =
        static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, file.handle(), 0));
    auto* anonymous =
        static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(readOnly, MAP_FAILED);
    ASSERT_NE(written, MAP_FAILED);
    ASSERT_NE(relocated, MAP_FAILED);
    ASSERT_NE(anonymous, MAP_FAILED);
    long sum = 0;
    for (qsizetype i = 0; i < size; i += page)
        sum += readOnly[i];
    written[page] = '#';
    relocated[0] = '%';
    mprotect(relocated, size, PROT_READ);
    std::memset(anonymous, '*', size);
    EXPECT_GT(sum, 0);
    ASSERT_EQ(residentKb(readOnly), size / 1024);

    EXPECT_GE(platform::releaseIdlePages(), size);
    EXPECT_EQ(residentKb(readOnly), 0);
    EXPECT_EQ(std::memcmp(readOnly, content.constData(), size), 0);
    EXPECT_EQ(written[page], '#');
    EXPECT_EQ(written[0], 'a');
    EXPECT_EQ(relocated[0], '%');
    EXPECT_EQ(anonymous[size - 1], '*');
    EXPECT_EQ(anonymous[0], '*');

    munmap(const_cast<char*>(readOnly), size);
    munmap(written, size);
    munmap(relocated, size);
    munmap(anonymous, size);
}

} // namespace
} // namespace mufflin
