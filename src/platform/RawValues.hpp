#pragma once
// RawValues: the stored form of an enumeration: each case with the exact text it is stored
// as, in the order the cases are listed. Reading compares exactly (case-sensitive); an
// unknown text gives no case. Plain constants; any thread.

#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace mufflin::platform {

template <class E, std::size_t N> using RawValues = std::array<std::pair<E, const char*>, N>;

template <class E, std::size_t N> QString rawValueIn(const RawValues<E, N>& table, E value) {
    for (const auto& [e, raw] : table)
        if (e == value) return QLatin1String(raw);
    return {};
}

template <class E, std::size_t N>
std::optional<E> fromRawIn(const RawValues<E, N>& table, const QString& raw) {
    for (const auto& [e, text] : table)
        if (raw == QLatin1String(text)) return e;
    return std::nullopt;
}

} // namespace mufflin::platform
