#pragma once
// ReadOnlyPath: a folder or file that neither the test nor a program it starts can change
// until the object goes, as on a read-only mount: no file can be made, renamed or removed in
// the folder (the files already in it stay writable), and the file cannot be written. Root,
// whom permissions do not stop, gets the immutable attribute, which keeps the mode (a
// runtime folder must stay 0700 to be used at all); a user gets the write permission taken
// away. Main thread.

#include <QFile>
#include <QString>

#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace mufflin::test {

class ReadOnlyPath {
public:
    explicit ReadOnlyPath(QString path) : path_(std::move(path)) {
        if (::geteuid() == 0) {
            immutable_ = setImmutable(true);
            return;
        }
        const QFileDevice::Permissions permissions = QFile::permissions(path_);
        if (QFile::setPermissions(path_, permissions & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser)))
            permissions_ = permissions;
    }
    ~ReadOnlyPath() {
        if (immutable_)
            setImmutable(false);
        else if (permissions_)
            QFile::setPermissions(path_, *permissions_);
    }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    // Whether it is read-only now (root may lack the capability, or the file system the
    // attribute).
    bool holds() const { return immutable_ || permissions_; }
    // Whether it kept its mode.
    bool keepsItsMode() const { return immutable_; }

private:
    bool setImmutable(bool on) const {
        const int file = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
        if (file < 0) return false;
        int flags = 0;
        bool done = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(file);
        return done;
    }

    QString path_;
    bool immutable_ = false;
    std::optional<QFileDevice::Permissions> permissions_;
};

} // namespace mufflin::test
