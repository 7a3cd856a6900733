// The release against another thread that unloads a library and maps live data of its own
// between the release's read of the map and its drop, and against one that holds the loader's
// lock while a render thread of Qt Quick's leaves the release only the heap.
#include "platform/Memory.hpp"

#include "ReleasableLibrary.hpp"
#include "support/WaitFor.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace mufflin {
namespace {

// The kernel's state of one of this program's threads: 'R' running, 'S' asleep, ...
char threadState(pid_t thread) {
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly)) return '?';
    const QByteArray text = stat.readAll();
    const qsizetype state = text.lastIndexOf(')') + 2;
    return state < text.size() ? text[state] : '?';
}

TEST(ReleaseIdlePagesThreadedTest, ALibraryUnloadedMeanwhileStaysMappedAndMemoryMappedMeanwhileKeepsItsData) {
    void* library = test::openReleasableLibrary();
    ASSERT_NE(library, nullptr) << dlerror();
    const unsigned char* table =
        reinterpret_cast<test::ReleasableTable>(dlsym(library, test::kReleasableTableSymbol))();
    unsigned sum = 0;
    for (std::size_t i = 0; i < test::kReleasableTableSize; ++i)
        sum += table[i];
    EXPECT_GT(sum, 0U);
    const long page = sysconf(_SC_PAGESIZE);
    void* tablePage = reinterpret_cast<void*>(quintptr(table) & ~quintptr(page - 1));

    // A file mapped read-only by the program, clean and resident.
    const qsizetype size = 16 * page;
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("pages")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(QByteArray(size, 'f'));
    file.flush();
    fdatasync(file.handle());
    auto* mapped = static_cast<char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.handle(), 0));
    ASSERT_NE(mapped, MAP_FAILED);
    EXPECT_EQ(mapped[size - 1], 'f');

    std::atomic<pid_t> unloaderId{0};
    std::atomic<bool> unloaded{false};
    std::thread unloader;
    bool asleep = false;
    void* inItsPlace = nullptr;
    const platform::ReleasedMemory released =
        platform::releaseIdlePages(platform::RenderLoop::mainThread, [&] {
            // Another thread unloads the library; it waits for the release to end.
            unloader = std::thread([&] {
                unloaderId = gettid();
                dlclose(library);
                unloaded = true;
            });
            asleep = test::waitFor(
                [&] { return unloaded || (unloaderId != 0 && threadState(unloaderId) == 'S'); });
            EXPECT_FALSE(unloaded);
            // Nothing else can take the library's place meanwhile.
            inItsPlace = mmap(tablePage, page, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            EXPECT_EQ(inItsPlace, MAP_FAILED);
            EXPECT_EQ(errno, EEXIST);
            // Live data in place of the file's mapping.
            EXPECT_EQ(
                mmap(mapped, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0),
                mapped);
            std::memset(mapped, 'x', size);
        });
    unloader.join();
    EXPECT_TRUE(asleep);
    EXPECT_TRUE(unloaded);
    EXPECT_GE(released.droppedKb, qint64(test::kReleasableTableSize / 1024));
    EXPECT_EQ(std::count(mapped, mapped + size, 'x'), size);

    if (inItsPlace != MAP_FAILED) munmap(inItsPlace, page);
    munmap(mapped, size);
}

// Seen as a dlopen on another thread waiting about 20 ms on every hide for a walk whose
// result went unused.
TEST(ReleaseIdlePagesThreadedTest, WithARenderThreadTheReleaseNeitherTakesTheLoadersLockNorReadsTheMap) {
    struct Holder {
        std::atomic<bool> holding{false};
        std::atomic<bool> releaseDone{false};
        std::atomic<bool> gaveUp{false};
    } holder;
    // Another thread sits in a walk over the loaded objects, holding the lock, until the
    // release has returned.
    std::thread walker([&holder] {
        dl_iterate_phdr(
            [](dl_phdr_info*, size_t, void* data) {
                auto& held = *static_cast<Holder*>(data);
                held.holding = true;
                if (!test::waitFor([&held] { return held.releaseDone.load(); })) held.gaveUp = true;
                return 1;
            },
            &holder);
    });
    ASSERT_TRUE(test::waitFor([&] { return holder.holding.load(); }));
    bool readTheMap = false;
    platform::releaseIdlePages(platform::RenderLoop::ownThread, [&] { readTheMap = true; });
    holder.releaseDone = true;
    walker.join();
    EXPECT_FALSE(holder.gaveUp) << "the release waited for the loader's lock";
    EXPECT_FALSE(readTheMap);
}

} // namespace
} // namespace mufflin
