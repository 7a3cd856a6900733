/*
 * Pairs the identifiers of system helper processes with the owner their sound is credited to, in
 * one constant table. Lookups match the whole key, so a feature whose sound can come from several
 * identifiers has a row for each: com.apple.CoreSpeech and corespeechd both lead to Dictation.
 * Each row is either a named feature or callApp; none points to a fixed app.
 */
#include "audio/SystemAudioOwner.hpp"

namespace mufflin {

const QHash<QString, SystemAudioOwner>& SystemAudioOwner::known() {
    // C++ initialises a local static once, even when several threads make the first call together.
    // Keep the keys unique: of two equal keys, QHash keeps the later row.
    static const QHash<QString, SystemAudioOwner> table{
        {QStringLiteral("com.apple.avconferenced"), callApp()},
        {QStringLiteral("com.apple.TelephonyUtilities"), callApp()},
        {QStringLiteral("callservicesd"), callApp()},
        {QStringLiteral("com.apple.assistantd"), named(QStringLiteral("Siri"))},
        {QStringLiteral("com.apple.siri.SiriTTSService"), named(QStringLiteral("Siri"))},
        {QStringLiteral("com.apple.SiriTTSService.TrialProxy"), named(QStringLiteral("Siri"))},
        {QStringLiteral("com.apple.CoreSpeech"), named(QStringLiteral("Dictation"))},
        {QStringLiteral("corespeechd"), named(QStringLiteral("Dictation"))},
        {QStringLiteral("com.apple.accessibility.heard"), named(QStringLiteral("Background Sounds"))},
        {QStringLiteral("heard"), named(QStringLiteral("Background Sounds"))},
        {QStringLiteral("com.apple.universalaccessd"), named(QStringLiteral("Accessibility"))},
        {QStringLiteral("com.apple.speech.speechsynthesisd"), named(QStringLiteral("Spoken Content"))},
        {QStringLiteral("com.apple.speech.synthesisserver"), named(QStringLiteral("Spoken Content"))},
        {QStringLiteral("com.apple.SpeechSynthesisServerXPC"), named(QStringLiteral("Spoken Content"))},
        {QStringLiteral("systemsoundserverd"), named(QStringLiteral("System Sounds"))},
        {QStringLiteral("com.apple.systemsoundserverd"), named(QStringLiteral("System Sounds"))},
        {QStringLiteral("com.apple.quicklook.QuickLookUIService"), named(QStringLiteral("Quick Look"))},
        {QStringLiteral("com.apple.quicklook.ui.helper"), named(QStringLiteral("Quick Look"))},
        {QStringLiteral("QuickLookUIService"), named(QStringLiteral("Quick Look"))},
    };
    // The reference stays valid until static objects are destroyed at exit.
    return table;
}

} // namespace mufflin
