/*
 * Checks the texts that OutputDevice derives from its fields and the rule by which two devices
 * count as equal. A device UID first goes through stableDeviceKey, which may mask part of it;
 * key() then appends the data source's number when there is one. Transport and icon names come
 * from the transport code, with the data source and device names refining the icon. The tests
 * build plain values and share no state, so they can run in any order.
 */
#include "audio/OutputDevice.hpp"

#include "platform/hal/AudioTypes.hpp"

#include <gtest/gtest.h>

using namespace mufflin;

namespace {
// The array type takes exactly four characters plus the terminator, so a code of another length
// doesn't compile. This is why "usb " below keeps its trailing space.
constexpr auto code = [](const char (&c)[5]) { return platform::hal::fourCC(c); };
} // namespace

// Masking needs five pieces split at the dashes, eight hex digits in the first, and 0000 in the
// second and third. Then the last four digits of the first piece become asterisks, so 1A2B3C4D
// turns into 1A2B****. A UID that misses one of these conditions comes back unchanged, and letter
// case is kept.
TEST(OutputDevice, StableDeviceKeyMasksOnlyTheChangingDigits) {
    struct Case {
        const char* uid;
        const char* key;
    };
    for (const Case& c : {
             Case{"1A2B3C4D-0000-0000-5555-666666666666", "1A2B****-0000-0000-5555-666666666666"},
             Case{"1a2b3c4d-0000-0000-x-y", "1a2b****-0000-0000-x-y"},
             Case{"1A2B3C4G-0000-0000-5555-666666666666", "1A2B3C4G-0000-0000-5555-666666666666"}, // not hex
             Case{"1A2B3C4D-0001-0000-5555-666666666666", "1A2B3C4D-0001-0000-5555-666666666666"},
             Case{"1A2B3C4D-0000-0000--6666", "1A2B****-0000-0000--6666"}, // an empty piece counts
             Case{"1A2B3C4D-0000-0000-5555", "1A2B3C4D-0000-0000-5555"},   // four pieces
             Case{"1A2B3C4D-0000-0000-5-6-7", "1A2B3C4D-0000-0000-5-6-7"}, // six pieces
             Case{"BuiltInSpeakerDevice", "BuiltInSpeakerDevice"},
         })
        EXPECT_EQ(stableDeviceKey(c.uid), c.key) << c.uid;
}

TEST(OutputDevice, KeyCarriesTheDataSourceAndEqualityIgnoresItsName) {
    OutputDevice speakers{42, "BuiltIn", "Speakers", code("bltn"),
                          OutputDevice::DataSource{7, "Internal Speakers"}};
    EXPECT_EQ(speakers.key(), "BuiltIn#7");
    // A copy that differs only in the source's name must stay equal, while source 8 instead of 7
    // makes another device with another key.
    OutputDevice renamed = speakers;
    renamed.dataSource->name = "Renamed";
    EXPECT_EQ(renamed, speakers);
    OutputDevice jack = speakers;
    jack.dataSource = OutputDevice::DataSource{8, "Headphones"};
    EXPECT_NE(jack, speakers);
    EXPECT_NE(jack.key(), speakers.key());
    OutputDevice plain{42, "1A2B3C4D-0000-0000-5555-666666666666", "USB", code("usb "), std::nullopt};
    EXPECT_EQ(plain.key(), "1A2B****-0000-0000-5555-666666666666");
    // The suffix is added after masking: with it inside the UID first, the last piece would carry
    // "#3" into the check.
    OutputDevice masked = plain;
    masked.dataSource = OutputDevice::DataSource{3, "Line"};
    EXPECT_EQ(masked.key(), "1A2B****-0000-0000-5555-666666666666#3");
}

TEST(OutputDevice, TransportNamesAndSymbols) {
    struct Case {
        std::uint32_t transport;
        const char* name;
        const char* source;
        const char* transportName;
        const char* symbol;
    };
    // The icon match ignores letter case, as "My AIRPODS Pro" shows. For a built-in device the
    // data source's name wins over the device's own: "Headphone Port" playing through "Internal
    // Speakers" is a laptop, and the device name decides only when there is no source.
    for (const Case& c : {
             Case{code("blue"), "My AIRPODS Pro", nullptr, "Bluetooth", "airpods"},
             Case{code("blea"), "Earbuds", nullptr, "Bluetooth", "headphones"},
             Case{code("bltn"), "Speakers", "External HeadPhones", "Built-in", "headphones"},
             Case{code("bltn"), "Headphone Port", "Internal Speakers", "Built-in", "laptopcomputer"},
             Case{code("bltn"), "Headphones", nullptr, "Built-in", "headphones"},
             Case{code("hdmi"), "TV", nullptr, "HDMI", "display"},
             Case{code("dprt"), "Monitor", nullptr, "DisplayPort", "display"},
             Case{code("airp"), "Kitchen", nullptr, "AirPlay", "airplayaudio"},
             Case{code("usb "), "DAC", nullptr, "USB", "hifispeaker"},
             Case{0, "Unknown", nullptr, "Other", "hifispeaker"},
         }) {
        OutputDevice d{1, "uid", c.name, c.transport, std::nullopt};
        if (c.source) d.dataSource = OutputDevice::DataSource{1, c.source};
        EXPECT_EQ(d.transportName(), c.transportName) << c.name;
        EXPECT_EQ(d.symbolName(), c.symbol) << c.name;
    }
}
