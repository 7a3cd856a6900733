// What Mufflin asks of sway on its IPC socket, against a sway of the test's own: a socket that
// reads each framed request and answers it as sway does.
#include "platform/windowing/SwayIpc.hpp"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace mufflin::platform {
namespace {

constexpr char twoOutputs[] = R"([
  {"name": "1", "visible": true, "output": "DP-1", "rect": {"x": 0, "y": 30, "width": 1920, "height": 1050}},
  {"name": "2", "visible": false, "output": "DP-1", "rect": {"x": 0, "y": 30, "width": 1920, "height": 1050}},
  {"name": "3", "visible": true, "output": "DP-2", "rect": {"x": 1920, "y": 0, "width": 1280, "height": 770}}
])";

// Serves one connection on its own thread: every request is recorded and answered by `answer`,
// the answer's header and payload written in two pieces, as a busy socket may deliver them.
class FakeSway {
public:
    explicit FakeSway(std::function<QByteArray(quint32 type, const QByteArray& payload)> answer)
        : answer_(std::move(answer)) {
        path = folder_.filePath("sway-ipc.sock");
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.toUtf8().constData(), sizeof address.sun_path - 1);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeSway() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    QString path;
    QList<QPair<quint32, QByteArray>> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    static bool readAll(int fd, char* data, size_t size) {
        while (size > 0) {
            const ssize_t got = ::read(fd, data, size);
            if (got <= 0) return false;
            data += got;
            size -= size_t(got);
        }
        return true;
    }
    void serve() {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        for (;;) {
            char header[14];
            if (!readAll(fd, header, sizeof header)) break;
            quint32 length = 0;
            quint32 type = 0;
            std::memcpy(&length, header + 6, 4);
            std::memcpy(&type, header + 10, 4);
            QByteArray payload(qsizetype(length), '\0');
            if (!readAll(fd, payload.data(), length)) break;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back({type, payload});
            }
            const QByteArray body = answer_(type, payload);
            const QByteArray reply = SwayIpc::frame(SwayIpc::Message(type), body);
            ::write(fd, reply.constData(), 10);
            ::write(fd, reply.constData() + 10, size_t(reply.size() - 10));
        }
        ::close(fd);
    }

    QTemporaryDir folder_;
    int listener_ = -1;
    std::function<QByteArray(quint32, const QByteArray&)> answer_;
    std::mutex mutex_;
    QList<QPair<quint32, QByteArray>> requests_;
    std::thread thread_;
};

TEST(SwayIpc, TheWorkAreasAreTheVisibleWorkspacesWithoutTheBars) {
    FakeSway sway([](quint32, const QByteArray&) { return QByteArray(twoOutputs); });
    SwayIpc ipc(sway.path);
    ASSERT_TRUE(ipc.isConnected());
    const std::vector<QRect> expected{QRect(0, 30, 1920, 1050), QRect(1920, 0, 1280, 770)};
    EXPECT_EQ(ipc.workAreas(), expected);
    ASSERT_EQ(sway.requests().size(), 1);
    EXPECT_EQ(sway.requests()[0].first, quint32(SwayIpc::Message::getWorkspaces));
}

TEST(SwayIpc, AWindowIsFloatedWithoutABorderAtItsFrameAndARefusalIsAFailure) {
    std::atomic<bool> known = false;
    FakeSway sway([&](quint32, const QByteArray&) {
        return known ? QByteArray(R"([{"success": true}])")
                     : QByteArray(R"([{"success": false, "error": "No matching node."}])");
    });
    SwayIpc ipc(sway.path);
    EXPECT_FALSE(ipc.place("[id=7]", QRect(1500, 36, 368, 660)));
    known = true;
    EXPECT_TRUE(ipc.place("[id=7]", QRect(1500, 36, 368, 660)));
    const auto requests = sway.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].first, quint32(SwayIpc::Message::runCommand));
    EXPECT_EQ(requests[1].second,
              "[id=7] floating enable, border none, resize set 368 660, move absolute position 1500 36");
}

TEST(SwayIpc, AWindowIsNamedByItsX11IdElseByThePidAndItsExactTitle) {
    EXPECT_EQ(SwayIpc::criteria(true, 4194310, 77, "Mufflin"), "[id=4194310]");
    EXPECT_EQ(SwayIpc::criteria(false, 0, 77, "Mufflin"), R"([pid=77 title="^Mufflin$"])");
    EXPECT_EQ(SwayIpc::criteria(false, 0, 77, "A (b)"), R"([pid=77 title="^A\ \(b\)$"])");
}

TEST(SwayIpc, ASwayThatDoesNotAnswerLeavesNoWorkAreas) {
    QTemporaryDir folder;
    SwayIpc ipc(folder.filePath("none.sock"));
    EXPECT_FALSE(ipc.isConnected());
    EXPECT_TRUE(ipc.workAreas().empty());
}

} // namespace
} // namespace mufflin::platform
