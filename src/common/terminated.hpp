// Tables for the C API (slots, members, getters) that end in an all-zero entry.
#pragma once

#include <array>
#include <cstddef>

namespace dictation_text {

// The entries given, followed by the all-zero entry that ends a table for the C API: a table
// made here cannot lack it. terminated<PyGetSetDef>({{...}, {...}}).
template <class Entry, std::size_t N>
constexpr std::array<Entry, N + 1> terminated(const Entry (&entries)[N]) {
    std::array<Entry, N + 1> table{};
    for (std::size_t k = 0; k < N; ++k) {
        table[k] = entries[k];
    }
    return table;
}

}  // namespace dictation_text
