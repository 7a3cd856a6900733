#pragma once
// PropertyValue: what an audio server's object answers at an address, as the servers hold
// it before a property read writes it into the caller's buffer. The simulated server and
// the server on PipeWire answer through the same two functions, so a caller sees the same
// sizes, short reads and string handles from either. Any thread.

#include "platform/hal/AudioTypes.hpp"

#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

namespace mufflin::platform::hal {

// The names of an output's data sources, read through a ValueTranslation (id -> name).
struct DataSourceNames {
    std::vector<std::pair<std::uint32_t, QString>> sources;
};

using PropertyValue = std::variant<std::uint32_t, std::int32_t, float, double, std::vector<std::uint32_t>,
                                   QString, DataSourceNames>;

// The bytes the value takes in a caller's buffer.
std::uint32_t propertyValueSize(const PropertyValue& value);

// Writes the value into the caller's buffer of *ioSize bytes and sets *ioSize to what was
// written: as many array values as fit, less `droppedValues` (a list that shrank since the
// caller asked for its size); a string as a new handle from `newString`, which may give
// none; a data source's name for the id in the caller's translation record. A buffer too
// small for a scalar, a handle or the record is kBadPropertySize; an unknown source id is
// kIllegalOperation.
OSStatus writePropertyValue(const PropertyValue& value, std::uint32_t* ioSize, void* data,
                            const std::function<StringRef(const QString&)>& newString,
                            std::uint32_t droppedValues = 0);

} // namespace mufflin::platform::hal
