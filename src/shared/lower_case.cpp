#include "shared/lower_case.hpp"

#include "scan/char_database.hpp"

namespace dictation_text {

namespace {

// Simple lower cases of U+0000..U+07FF (Latin, Greek, Cyrillic and more), taken from the
// interpreter's Unicode database at initialisation, so that common keys lower without a call.
constexpr scan::CodePoint kTabled = 0x800;
scan::CodePoint lower_case_table[kTabled];

inline scan::CodePoint tabled_lower(scan::CodePoint c) {
    return c < kTabled ? lower_case_table[c] : scan::simple_lower(c);
}

}  // namespace

void init_lower_case_table() {
    for (scan::CodePoint c = 0; c < kTabled; ++c) {
        lower_case_table[c] = scan::simple_lower(c);
    }
}

// Outside U+0130 and capital sigma, every code point's full lower case is its simple lower
// case.
bool lower_in_place(scan::CodePointBuffer& cps) {
    size_t dotted = 0;
    for (scan::CodePoint& c : cps) {
        if (c == kCapitalSigma) {
            return false;
        }
        if (c == kCapitalIWithDotAbove) {
            ++dotted;
        } else {
            c = tabled_lower(c);
        }
    }
    if (dotted != 0) {
        scan::CodePointBuffer lowered;
        lowered.reserve(cps.size() + dotted);
        for (scan::CodePoint c : cps) {
            if (c == kCapitalIWithDotAbove) {
                lowered.push_back('i');
                lowered.push_back(kCombiningDotAbove);
            } else {
                lowered.push_back(c);
            }
        }
        cps.swap(lowered);
    }
    return true;
}

}  // namespace dictation_text
