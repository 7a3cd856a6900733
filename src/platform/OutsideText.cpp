#include "platform/OutsideText.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

namespace mufflin::platform {

namespace {

constexpr char16_t popDirectionalFormatting = 0x202C;
constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;

bool opensEmbedding(char16_t c) {
    return c >= 0x202A && c <= 0x202E && c != popDirectionalFormatting;
}

// Left-to-right and right-to-left override: letters run against their own direction.
bool opensOverride(char16_t c) {
    return c == 0x202D || c == 0x202E;
}

bool opensIsolate(char16_t c) {
    return c >= 0x2066 && c <= firstStrongIsolate;
}

// What ends a line, or jumps along it, in a text element.
bool breaksLine(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\t' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

} // namespace

bool isBidiControl(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= popDirectionalIsolate);
}

QString shownName(const QString& name) {
    if (name.isEmpty()) return name;

    // Pair each end with what it closes, as the bidirectional algorithm does: an end of an
    // embedding closes the latest one opened within the same isolate, an end of an isolate
    // the latest isolate and every embedding still open inside it. What stays unpaired goes,
    // and so does every override with its end: an override is how a name passes itself off
    // as another ("exe.txt" shown as "txt.exe"), and no name needs one to read right.
    struct Opened {
        bool isIsolate;
        qsizetype at;
    };
    std::vector<Opened> open;
    std::vector<bool> dropped(std::size_t(name.size()), false);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (opensEmbedding(c) || opensIsolate(c)) {
            open.push_back({opensIsolate(c), i});
        } else if (c == popDirectionalFormatting) {
            if (!open.empty() && !open.back().isIsolate) {
                if (opensOverride(name[open.back().at].unicode())) {
                    dropped[std::size_t(open.back().at)] = true;
                    dropped[std::size_t(i)] = true;
                }
                open.pop_back();
            } else {
                dropped[std::size_t(i)] = true;
            }
        } else if (c == popDirectionalIsolate) {
            const auto isolate =
                std::find_if(open.rbegin(), open.rend(), [](const Opened& o) { return o.isIsolate; });
            if (isolate == open.rend()) {
                dropped[std::size_t(i)] = true;
                continue;
            }
            for (auto inner = open.rbegin(); inner != isolate; ++inner)
                dropped[std::size_t(inner->at)] = true;
            open.erase(std::prev(isolate.base()), open.end());
        }
    }
    for (const Opened& o : open)
        dropped[std::size_t(o.at)] = true;

    QString shown;
    shown.reserve(name.size() + 2);
    shown += QChar(firstStrongIsolate);
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (dropped[std::size_t(i)]) continue;
        shown += breaksLine(name[i].unicode()) ? QChar(u' ') : name[i];
    }
    shown += QChar(popDirectionalIsolate);
    return shown;
}

} // namespace mufflin::platform
