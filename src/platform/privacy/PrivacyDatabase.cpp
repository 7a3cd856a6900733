/*
 * Keeps one permission answer in an atomic and mirrors every change of it to a JSON file. Code in
 * this process asks through the installed pointer, under a mutex, while TCCAccessPreflight uses
 * only the environment variable and the file, so it also works in a child process.
 * ScopedPrivacyDatabase switches the pointer and the variable together and puts the earlier ones
 * back, so nested scopes must end in reverse order.
 */
#include "platform/privacy/PrivacyDatabase.hpp"

#include "platform/RawValues.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <limits>
#include <mutex>

namespace mufflin::platform {

namespace {

// Guards the installed pointer, so an IO thread never reads a database that is going away.
std::mutex installedMutex;
PrivacyDatabase* installed = nullptr;

constexpr RawValues<PrivacyDatabase::Answer, 3> answerNames{
    {{PrivacyDatabase::Answer::granted, "granted"},
     {PrivacyDatabase::Answer::denied, "denied"},
     {PrivacyDatabase::Answer::undecided, "undecided"}}};

std::optional<PrivacyDatabase::Answer> answerFromName(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return fromRawIn(answerNames, value.toString());
}

// The files of processes that are gone: "mufflin-privacy-<pid>-<n>.json" with no such pid.
void removeStaleFiles(const QDir& folder) {
    static const QRegularExpression name(QStringLiteral("^mufflin-privacy-(\\d+)-\\d+\\.json$"));
    for (const QString& file : folder.entryList({QStringLiteral("mufflin-privacy-*.json")}, QDir::Files)) {
        const QRegularExpressionMatch match = name.match(file);
        if (!match.hasMatch()) continue;
        bool ok = false;
        const qint64 pid = match.captured(1).toLongLong(&ok);
        // Zero and negative numbers would make kill address process groups, and a number too large
        // for pid_t would be cut down to some other process's id.
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) continue;
        // Signal 0 delivers nothing and only tests for existence. Only ESRCH proves the process is
        // gone; EPERM, for one, means it exists but belongs to someone else, so its file stays.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        QFile::remove(folder.filePath(file));
    }
}

} // namespace

QString PrivacyDatabase::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

PrivacyDatabase::PrivacyDatabase() {
    static std::atomic<int> made{0};
    const QString where = folder();
    if (!where.isEmpty() && QDir(where).exists()) {
        removeStaleFiles(QDir(where));
        // The counter keeps several databases of one process apart: process 4312 names its first
        // file mufflin-privacy-4312-1.json and its second mufflin-privacy-4312-2.json.
        filePath_ = QDir(where).filePath(
            QStringLiteral("mufflin-privacy-%1-%2.json").arg(QCoreApplication::applicationPid()).arg(++made));
    }
    writeFile();
}

PrivacyDatabase::~PrivacyDatabase() {
    if (!filePath_.isEmpty()) QFile::remove(filePath_);
}

QString PrivacyDatabase::answerName(Answer answer) {
    return rawValueIn(answerNames, answer);
}

void PrivacyDatabase::setAudioCapture(Answer answer) {
    // The store must come first, because writeFile reads the answer back through audioCapture().
    // Relaxed order is enough, since no other data is published along with the value.
    answer_.store(std::int32_t(answer), std::memory_order_relaxed);
    writeFile();
}

void PrivacyDatabase::setConsent(Consent consent) {
    consent_ = consent;
}

void PrivacyDatabase::promptForAudioCapture() {
    if (prompted_ || audioCapture() != Answer::undecided) return;
    // Set before the answer is known, so that capture starting again during the delay doesn't
    // prompt a second time.
    prompted_ = true;
    // A copy, so a later setConsent doesn't alter a prompt that is already waiting.
    const Consent consent = consent_;
    if (consent.after <= 0 || !Scheduler::isInstalled()) {
        setAudioCapture(consent.resolvesTo);
        return;
    }
    Scheduler::shared().callAfter(consent.after, [this, alive = std::weak_ptr<int>(alive_), consent] {
        if (alive.lock()) setAudioCapture(consent.resolvesTo);
    });
}

bool PrivacyDatabase::loadScene(const QJsonObject& scene, QString* error) {
    const QJsonValue privacy = scene.value(QStringLiteral("privacy"));
    if (privacy.isUndefined()) return true;
    auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    if (!privacy.isObject()) return fail(QStringLiteral("privacy: expected an object"));
    const QJsonObject json = privacy.toObject();
    const char* expectAnswer = "expected \"granted\", \"denied\" or \"undecided\"";

    // Starts from the current values, so absent keys change nothing, and collects into locals
    // until everything has parsed. A negative consentDelay after a valid audioCapture therefore
    // leaves both untouched.
    Answer answer = audioCapture();
    if (json.contains(QStringLiteral("audioCapture"))) {
        const auto a = answerFromName(json.value(QStringLiteral("audioCapture")));
        if (!a) return fail(QStringLiteral("privacy.audioCapture: ") + expectAnswer);
        answer = *a;
    }
    Consent consent = consent_;
    if (json.contains(QStringLiteral("consent"))) {
        const auto a = answerFromName(json.value(QStringLiteral("consent")));
        if (!a) return fail(QStringLiteral("privacy.consent: ") + expectAnswer);
        consent.resolvesTo = *a;
    }
    if (json.contains(QStringLiteral("consentDelay"))) {
        const QJsonValue delay = json.value(QStringLiteral("consentDelay"));
        if (!delay.isDouble() || delay.toDouble() < 0)
            return fail(QStringLiteral("privacy.consentDelay: expected a number of seconds"));
        consent.after = delay.toDouble();
    }
    setConsent(consent);
    setAudioCapture(answer);
    return true;
}

void PrivacyDatabase::writeFile() const {
    const QString path = filePath();
    if (path.isEmpty()) return;
    // QSaveFile writes to a temporary file and renames it on commit, so a process reading at the
    // same moment gets the whole old or the whole new content. For denied that is
    // {"kTCCServiceAudioCapture":1}.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    const QJsonObject json{{QLatin1String(audioCaptureService), int(audioCapture())}};
    file.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
    file.commit();
}

ScopedPrivacyDatabase::ScopedPrivacyDatabase(PrivacyDatabase& database)
    : previousVariable_(qgetenv(PrivacyDatabase::fileVariable)),
      hadVariable_(qEnvironmentVariableIsSet(PrivacyDatabase::fileVariable)) {
    {
        std::lock_guard lock(installedMutex);
        previous_ = installed;
        installed = &database;
    }
    qputenv(PrivacyDatabase::fileVariable, database.filePath().toLocal8Bit());
}

ScopedPrivacyDatabase::~ScopedPrivacyDatabase() {
    {
        std::lock_guard lock(installedMutex);
        installed = previous_;
    }
    // The flag is needed because qgetenv returns an empty array both for an unset variable and for
    // one set to nothing.
    if (hadVariable_)
        qputenv(PrivacyDatabase::fileVariable, previousVariable_);
    else
        qunsetenv(PrivacyDatabase::fileVariable);
}

PrivacyDatabase::Answer installedAudioCaptureAnswer() {
    std::lock_guard lock(installedMutex);
    // The answer is read while the lock is held, so the scope can't uninstall the database between
    // the null check and the read.
    return installed ? installed->audioCapture() : PrivacyDatabase::Answer::granted;
}

void promptForAudioCapture() {
    PrivacyDatabase* database;
    {
        // Only the pointer is read under the lock. The prompt may write the file at once, and an
        // IO thread asking for the answer would otherwise wait for the disk.
        std::lock_guard lock(installedMutex);
        database = installed;
    }
    if (database) database->promptForAudioCapture();
}

std::int32_t TCCAccessPreflight(const char* service, const void* /*options*/) {
    constexpr std::int32_t undecided = std::int32_t(PrivacyDatabase::Answer::undecided);
    const QString path = qEnvironmentVariable(PrivacyDatabase::fileVariable);
    if (path.isEmpty() || !service) return undecided;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return undecided;
    const QJsonValue value = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(service));
    // Malformed JSON gives an empty object and so lands on undecided, as does a number that isn't
    // whole, such as 0.5, through toInt's fallback.
    return value.isDouble() ? std::int32_t(value.toInt(undecided)) : undecided;
}

} // namespace mufflin::platform
