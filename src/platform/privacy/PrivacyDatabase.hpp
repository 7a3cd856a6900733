#pragma once
// PrivacyDatabase: the stand-in for the system's privacy database, for the one service the
// program asks about: System Audio Recording ("kTCCServiceAudioCapture").
//
// It holds the answer (granted, denied or undecided) and how the system's consent prompt
// resolves when audio capture first starts while the answer is undecided. The answer is
// mirrored into a small file named by the MUFFLIN_PRIVACY_FILE environment variable while
// the database is installed, so that a child copy of the program reads the same answer
// through TCCAccessPreflight. The file lives in the user's runtime folder as
// "mufflin-privacy-<pid>-<n>.json" and goes with the database; the files of processes that
// ended without cleaning up (killed) are removed when the next database is made. The simulated audio server
// consults the installed database before every IO cycle of a device that reads a tap.
//
// Owned by the world the program runs in (a scene's sets it up from the scene) or by a
// test's TestPlatform, and installed with ScopedPrivacyDatabase. Created, changed and
// installed on the main thread; the answer is readable from any thread.

#include "platform/Scheduler.hpp"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace mufflin::platform {

class PrivacyDatabase {
public:
    // The integers the preflight check returns.
    enum class Answer : std::int32_t { granted = 0, denied = 1, undecided = 2 };

    // What the user does with the consent prompt, and how long they take.
    struct Consent {
        Answer resolvesTo = Answer::undecided; // undecided: the prompt is dismissed
        Seconds after = 0;
        friend bool operator==(const Consent&, const Consent&) = default;
    };

    static constexpr char audioCaptureService[] = "kTCCServiceAudioCapture";
    static constexpr char fileVariable[] = "MUFFLIN_PRIVACY_FILE";

    // Granted, with a prompt that would be dismissed.
    PrivacyDatabase();
    ~PrivacyDatabase();
    PrivacyDatabase(const PrivacyDatabase&) = delete;
    PrivacyDatabase& operator=(const PrivacyDatabase&) = delete;

    Answer audioCapture() const { return Answer(answer_.load(std::memory_order_relaxed)); }
    void setAudioCapture(Answer answer);
    Consent consent() const { return consent_; }
    void setConsent(Consent consent);

    // The system's consent prompt. Audio capture starting calls this; the first call while
    // the answer is undecided shows the prompt, which sets the answer to consent().resolvesTo
    // after consent().after seconds on the scheduler (at once when that is 0 or no scheduler
    // is installed). Later calls do nothing: the system asks once.
    void promptForAudioCapture();
    bool hasPrompted() const { return prompted_; }

    // Reads the scene's "privacy" object ("audioCapture", "consent", "consentDelay"; see
    // resources/scenes/README.md); absent keys keep their defaults. A malformed entry changes
    // nothing and leaves the reason in *error.
    bool loadScene(const QJsonObject& scene, QString* error = nullptr);

    // The file the answer is mirrored to; empty when no runtime folder could be had.
    QString filePath() const { return filePath_; }
    // Where the files are kept: the runtime folder (XDG_RUNTIME_DIR).
    static QString folder();

    static QString answerName(Answer answer); // "granted", "denied", "undecided"

private:
    void writeFile() const;

    std::atomic<std::int32_t> answer_{std::int32_t(Answer::granted)};
    Consent consent_;
    bool prompted_ = false;
    QString filePath_;
    // Posted work holds this weakly, so a prompt answered after the database went does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Installs a database for the lifetime of this object: it answers for the simulated audio
// server and MUFFLIN_PRIVACY_FILE names its file (child processes inherit the variable).
// The previous database and variable come back afterwards.
class ScopedPrivacyDatabase {
public:
    explicit ScopedPrivacyDatabase(PrivacyDatabase& database);
    ~ScopedPrivacyDatabase();
    ScopedPrivacyDatabase(const ScopedPrivacyDatabase&) = delete;
    ScopedPrivacyDatabase& operator=(const ScopedPrivacyDatabase&) = delete;

private:
    PrivacyDatabase* previous_;
    QByteArray previousVariable_;
    bool hadVariable_;
};

// The installed database's audio-capture answer; granted when none is installed. Any thread.
PrivacyDatabase::Answer installedAudioCaptureAnswer();
// promptForAudioCapture() of the installed database, if any. Main thread.
void promptForAudioCapture();

// The system's preflight check, as the privacy library exports it: the answer for `service`
// in the file MUFFLIN_PRIVACY_FILE names (0 granted, 1 denied, 2 undecided; 2 also for a
// service the file does not list or a file that cannot be read). `options` is unused and
// always null. Reads the file on every call, so it sees changes at once. Any thread; usable
// before anything else of the program exists (the preflight child calls it from main).
std::int32_t TCCAccessPreflight(const char* service, const void* options);

} // namespace mufflin::platform
