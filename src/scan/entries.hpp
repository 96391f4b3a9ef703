// What a phrase stands for: an entry number of the caller's table.
#pragma once

#include <cstdint>

namespace dictation_text::scan {

using Entry = std::int32_t;
inline constexpr Entry kNoEntry = -1;

// Which entry a normalised form keeps when several phrases have it.
enum class SameForm {
    Replaces,    // a later phrase takes the form from an earlier one: the last one wins
    KeepsFirst,  // the form keeps the entry of the first phrase that has it
};

}  // namespace dictation_text::scan
