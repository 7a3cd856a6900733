/*
 * Turns a recorded trackpad session from text into events and replays them the way the program
 * would meet them. loadInputFixture() sorts the lines into axes, events and resync states; a test
 * then takes bytes() for code that reads raw records, or frames() to run the parser itself. Events
 * and resyncs sit in separate lists and are paired by order alone: the first drop the parser
 * reports takes the first state. Unreadable input adds a test failure and loading carries on, so
 * the caller may hold a partial fixture.
 */
#pragma once
// Recorded input events of a trackpad (tests/platform/fixtures/*.events), as the touch
// reader gets them. A fixture is text, one record a line:
//
//   axes x <min> <max> y <min> <max> slots <n>        the device's axes, first
//   <seconds> <EV_TYPE> <CODE> <value>                 one input_event
//   resync <slot> | <id x y tool> | <id x y tool> ...  the slots read back after a drop
//
// with "#" comments. bytes() gives the events as the kernel's input_event records.

#include "platform/touch/MultitouchParser.hpp"
#include "platform/touch/TouchReader.hpp"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <linux/input.h>

#include <cstring>
#include <map>
#include <vector>

namespace mufflin::test {

struct InputFixture {
    platform::MultitouchParser::Range x, y;
    int slotCount = 0;
    std::vector<platform::InputEvent> events;
    // The device's state after each drop, in order.
    std::vector<platform::TouchReader::State> resyncs;

    // A new parser on each call, so no contact state carries over from one replay to the next.
    platform::MultitouchParser parser() const { return platform::MultitouchParser(x, y, slotCount); }

    std::vector<char> bytes() const {
        std::vector<char> out(events.size() * sizeof(input_event));
        for (std::size_t i = 0; i < events.size(); ++i) {
            input_event record{};
            // The field types differ between platforms, hence decltype. The cast drops the
            // fraction, which is then rounded to microseconds: 12.345678 gives 12 and 345678, even
            // if the double lies slightly below.
            record.input_event_sec = decltype(record.input_event_sec)(events[i].time);
            record.input_event_usec = decltype(record.input_event_usec)(
                std::llround((events[i].time - double(record.input_event_sec)) * 1e6));
            record.type = events[i].type;
            record.code = events[i].code;
            record.value = events[i].value;
            std::memcpy(out.data() + i * sizeof record, &record, sizeof record);
        }
        return out;
    }

    // Every frame the parser makes of the events, a drop's resync included.
    std::vector<platform::ContactFrame> frames() const {
        auto p = parser();
        std::vector<platform::ContactFrame> result;
        std::size_t nextResync = 0;
        for (const auto& event : events) {
            if (auto frame = p.feed(event)) result.push_back(*frame);
            // Asked after each event, since the slots must be restored before the next one is fed.
            // at() throws when the recording has fewer resync lines than drops.
            if (p.needsResync()) {
                const auto& state = resyncs.at(nextResync++);
                result.push_back(p.resync(state.currentSlot, state.slotStates));
            }
        }
        return result;
    }
};

inline InputFixture loadInputFixture(const QString& name) {
    // Types and codes share one table although their numbers overlap (EV_SYN and SYN_REPORT are
    // both 0), because lookups go by name only.
    static const std::map<QString, int> codes{
        {"EV_SYN", EV_SYN},
        {"EV_KEY", EV_KEY},
        {"EV_ABS", EV_ABS},
        {"EV_MSC", EV_MSC},
        {"SYN_REPORT", SYN_REPORT},
        {"SYN_DROPPED", SYN_DROPPED},
        {"ABS_X", ABS_X},
        {"ABS_Y", ABS_Y},
        {"ABS_MT_SLOT", ABS_MT_SLOT},
        {"ABS_MT_POSITION_X", ABS_MT_POSITION_X},
        {"ABS_MT_POSITION_Y", ABS_MT_POSITION_Y},
        {"ABS_MT_TOOL_TYPE", ABS_MT_TOOL_TYPE},
        {"ABS_MT_TRACKING_ID", ABS_MT_TRACKING_ID},
        {"ABS_MT_PRESSURE", ABS_MT_PRESSURE},
        {"BTN_TOUCH", BTN_TOUCH},
        {"BTN_TOOL_FINGER", BTN_TOOL_FINGER},
        {"BTN_TOOL_DOUBLETAP", BTN_TOOL_DOUBLETAP},
        {"MSC_TIMESTAMP", MSC_TIMESTAMP},
    };
    InputFixture fixture;
    QFile file(QStringLiteral(MUFFLIN_INPUT_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no fixture " << name.toStdString();
        return fixture;
    }
    const QRegularExpression space(QStringLiteral("\\s+"));
    for (QString line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Cuts at the first "#", so a comment may also follow a record on its line.
        line = line.section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1String("resync"))) {
            // Skips the word "resync". In "resync 1 | 5 100 200 0 | -1 0 0 0" group 0 is the
            // current slot, 1, and the groups after it are slots 0 and 1 in order. A missing
            // number reads as 0.
            const QStringList groups = line.mid(6).split(QLatin1Char('|'));
            platform::TouchReader::State state;
            state.currentSlot = groups.value(0).trimmed().toInt();
            for (qsizetype i = 1; i < groups.size(); ++i) {
                const QStringList v = groups[i].trimmed().split(space);
                state.slotStates.push_back(
                    {v.value(0).toInt(), v.value(1).toInt(), v.value(2).toInt(), v.value(3).toInt()});
            }
            fixture.resyncs.push_back(state);
            continue;
        }
        const QStringList parts = line.split(space);
        if (parts.first() == QLatin1String("axes")) {
            // Fields are taken by position: in "axes x 0 1000 y 0 600 slots 5" the numbers are
            // words 2, 3, 5, 6 and 8.
            fixture.x = {parts.value(2).toInt(), parts.value(3).toInt()};
            fixture.y = {parts.value(5).toInt(), parts.value(6).toInt()};
            fixture.slotCount = parts.value(8).toInt();
            continue;
        }
        // value() gives an empty string on a short line, which is not in the table, so such a line
        // reaches the failure below.
        const auto type = codes.find(parts.value(1));
        const auto code = codes.find(parts.value(2));
        if (parts.size() != 4 || type == codes.end() || code == codes.end()) {
            ADD_FAILURE() << name.toStdString() << ": cannot read " << line.toStdString();
            continue;
        }
        fixture.events.push_back(
            {parts[0].toDouble(), quint16(type->second), quint16(code->second), qint32(parts[3].toInt())});
    }
    return fixture;
}

} // namespace mufflin::test
