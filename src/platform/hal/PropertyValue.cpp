/*
 * Turns a stored property value into the bytes of a property read: propertyValueSize() tells how
 * much room it needs, and writePropertyValue() fills the caller's buffer. Both choose by the type
 * the variant holds. Arrays may be cut short to fit, while other values are written whole or
 * refused.
 */
#include "platform/hal/PropertyValue.hpp"

#include <algorithm>
#include <cstring>

namespace mufflin::platform::hal {

namespace {

// Merges several lambdas into one visitor. The generic lambda takes only the types that no other
// lambda names, since a non-template match is preferred.
template <class... F> struct Overloaded : F... { using F::operator()...; };
// clang 14 (the fuzz build) has no implicit deduction guide for aggregates.
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

std::uint32_t propertyValueSize(const PropertyValue& value) {
    return std::visit(Overloaded{
                          [](const std::vector<std::uint32_t>& v) { return std::uint32_t(v.size() * 4); },
                          [](const QString&) { return std::uint32_t(sizeof(StringRef)); },
                          [](const DataSourceNames&) { return std::uint32_t(sizeof(ValueTranslation)); },
                          [](const auto& scalar) { return std::uint32_t(sizeof(scalar)); },
                      },
                      value);
}

// On success *ioSize becomes the bytes written; on failure it keeps the offered size.
OSStatus writePropertyValue(const PropertyValue& value, std::uint32_t* ioSize, void* data,
                            const std::function<StringRef(const QString&)>& newString,
                            std::uint32_t droppedValues) {
    return std::visit(Overloaded{
                          [&](const std::vector<std::uint32_t>& values) -> OSStatus {
                              // Only whole values are copied: 10 bytes offered for three values
                              // gives 10 / 4 = 2, so two are written and *ioSize becomes 8.
                              std::size_t count = std::min<std::size_t>(*ioSize / 4, values.size());
                              // Drops values from the end. The inner min keeps the unsigned count
                              // from wrapping: 2 values with 5 dropped leaves 0.
                              count -= std::min<std::size_t>(count, droppedValues);
                              if (count) std::memcpy(data, values.data(), count * 4);
                              *ioSize = std::uint32_t(count * 4);
                              return kNoError;
                          },
                          [&](const QString& text) -> OSStatus {
                              // Tested before newString() runs, so a refused read creates no
                              // handle that nobody would release.
                              if (*ioSize < sizeof(StringRef)) return kBadPropertySize;
                              const StringRef string = newString(text);
                              std::memcpy(data, &string, sizeof string);
                              *ioSize = sizeof string;
                              return kNoError;
                          },
                          [&](const DataSourceNames& names) -> OSStatus {
                              if (*ioSize < sizeof(ValueTranslation)) return kBadPropertySize;
                              ValueTranslation translation;
                              // Here the buffer is input as well: it carries the caller's record,
                              // whose pointers say where the id is and where the name goes.
                              // Copying it out avoids relying on the buffer's alignment.
                              std::memcpy(&translation, data, sizeof translation);
                              if (!translation.inputData || translation.inputDataSize < 4 ||
                                  !translation.outputData || translation.outputDataSize < sizeof(StringRef))
                                  return kBadPropertySize;
                              std::uint32_t id;
                              std::memcpy(&id, translation.inputData, 4);
                              // The first entry with the id wins. The handle goes to outputData,
                              // so *ioSize reports the record's size and not the string's.
                              for (const auto& [sourceId, name] : names.sources) {
                                  if (sourceId != id) continue;
                                  const StringRef string = newString(name);
                                  std::memcpy(translation.outputData, &string, sizeof string);
                                  *ioSize = sizeof translation;
                                  return kNoError;
                              }
                              // No source has this id; outputData is left untouched.
                              return kIllegalOperation;
                          },
                          [&](const auto& scalar) -> OSStatus {
                              if (*ioSize < sizeof scalar) return kBadPropertySize;
                              std::memcpy(data, &scalar, sizeof scalar);
                              *ioSize = sizeof scalar;
                              return kNoError;
                          },
                      },
                      value);
}

} // namespace mufflin::platform::hal
