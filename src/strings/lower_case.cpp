/*
 * Lowers a buffer in one pass that keeps its length, then widens each U+0130 in a second, so a
 * buffer without one is never rebuilt.
 */
#include "strings/lower_case.hpp"

#include "scan/char_database.hpp"

namespace dictation_text {

// Outside U+0130 and capital sigma, every code point's full lower case is its simple lower
// case.
bool lower_in_place(scan::CodePointBuffer& cps) {
    const scan::CodePoint* low = scan::char_tables::low_lower_table();
    size_t dotted = 0;
    for (scan::CodePoint& c : cps) {
        if (c == kCapitalSigma) {
            // Code points before the sigma are already lowered, so the caller must start again
            // from its source.
            return false;
        }
        if (c == kCapitalIWithDotAbove) {
            ++dotted;
        } else {
            c = c < scan::char_tables::kLowLowered ? low[c] : scan::simple_lower(c);
        }
    }
    if (dotted != 0) {
        scan::CodePointBuffer lowered;
        // Each U+0130 adds one code point: ten with three dotted need thirteen.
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
