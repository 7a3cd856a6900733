#pragma once
// RawValues: the stored form of an enumeration: each case with the exact text it is stored
// as, in the order the cases are listed. Reading compares exactly (case-sensitive); an
// unknown text gives no case. Plain constants; any thread.

#include <QString>

#include <array>
#include <optional>
#include <span>
#include <utility>

namespace mufflin::platform {

template <class E, std::size_t N> using RawValues = std::array<std::pair<E, const char*>, N>;

// The cases of a table, in its order.
template <class E, std::size_t N> constexpr std::array<E, N> casesOf(const RawValues<E, N>& table) {
    std::array<E, N> cases{};
    for (std::size_t i = 0; i < N; ++i)
        cases[i] = table[i].first;
    return cases;
}

template <class E> QString rawValueIn(std::span<const std::pair<E, const char*>> table, E value) {
    for (const auto& [e, raw] : table)
        if (e == value) return QLatin1String(raw);
    return {};
}

template <class E>
std::optional<E> fromRawIn(std::span<const std::pair<E, const char*>> table, const QString& raw) {
    for (const auto& [e, text] : table)
        if (raw == QLatin1String(text)) return e;
    return std::nullopt;
}

template <class E, std::size_t N> QString rawValueIn(const RawValues<E, N>& table, E value) {
    return rawValueIn(std::span<const std::pair<E, const char*>>(table), value);
}

template <class E, std::size_t N>
std::optional<E> fromRawIn(const RawValues<E, N>& table, const QString& raw) {
    return fromRawIn(std::span<const std::pair<E, const char*>>(table), raw);
}

} // namespace mufflin::platform
