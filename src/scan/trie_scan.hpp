// Scanning a text with the phrase trie: from left to right, at each position where a match
// may start and some phrase begins with the next two code points of the copy, the longest
// phrase that matches there; after a match the scan goes on behind it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "scan/code_points.hpp"
#include "scan/entries.hpp"
#include "scan/phrase_trie.hpp"
#include "scan/subject.hpp"
#include "scan/word_boundaries.hpp"

namespace dictation_text::scan {

namespace trie_scan {

template <class Text, class Lower, class Positions, class Sink>
int scan(const PhraseTrie& trie, const Text& chars, const Lower& lower,
         const Positions& positions, Sink& sink) {
    const Position n = chars.size;
    Position i = next_start(chars, 0);
    while (i < n) {
        const Position at = positions(i);
        const CodePoint second = at + 1 < lower.size ? lower[at + 1] : PhraseTrie::kNoCodePoint;
        if (trie.may_start(lower[at], second)) {
            const PhraseTrie::Match m = trie.longest(chars, lower, positions, i);
            if (m.entry != kNoEntry) {
                if (sink.on_match(i, m.end, m.entry) < 0) {
                    return -1;
                }
                i = next_start(chars, m.end);
                continue;
            }
        }
        i = next_start(chars, i + 1);
    }
    return 0;
}

// The same scan for ASCII text, in blocks of kAsciiBlock positions: the starts of a block
// are found at once, and at each the first two characters, as they stand, tell whether some
// phrase may begin there, so that the many words that no phrase starts with cost no walk of
// the trie. A start inside an earlier match is passed over.
template <class Sink>
int scan_ascii(const PhraseTrie& trie, const std::uint8_t* data, Position n, Sink& sink) {
    const CodePoints<std::uint8_t> chars{data, n};
    const AsciiFolded lower{data, n};
    Position resume = 0;  // where the last match ended
    auto try_at = [&](Position start) {
        const PhraseTrie::Match m = trie.longest(chars, lower, SamePositions{}, start);
        if (m.entry == kNoEntry) {
            return 0;
        }
        resume = m.end;
        return sink.on_match(start, m.end, m.entry);
    };
    // A block is judged with the character after its last position, the second character
    // of a start there.
    Position block = 0;
    for (; block + kAsciiBlock < n; block += kAsciiBlock) {
        if (resume >= block + kAsciiBlock) {
            continue;
        }
        // The block's starts from `resume` on: bit k for position block + k.
        auto from_resume = [&] {
            const Position skipped = resume - block;
            return skipped <= 0 ? ~0u : skipped >= kAsciiBlock ? 0u : ~0u << skipped;
        };
        unsigned rest =
            ascii_block_starts(data + block, block > 0 && is_word_char(chars[block - 1])) &
            from_resume();
        while (rest != 0) {
            const Position start = block + std::countr_zero(rest);
            rest &= rest - 1;
            if (trie.may_start_unfolded(data[start], data[start + 1])) {
                if (try_at(start) < 0) {
                    return -1;
                }
                rest &= from_resume();
            }
        }
    }
    for (Position start = next_start(chars, std::max(block, resume)); start < n;
         start = next_start(chars, std::max(start + 1, resume))) {
        const CodePoint second = start + 1 < n ? lower[start + 1] : PhraseTrie::kNoCodePoint;
        if (trie.may_start(lower[start], second) && try_at(start) < 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace trie_scan

// Calls sink.on_match(start, end, entry) for each match of a phrase of `trie` in `subject`,
// in text order; a sink returns -1 to stop, and then so does the scan.
template <class Sink>
int scan_with_trie(const PhraseTrie& trie, const Subject& subject, Sink& sink) {
    if (trie.empty()) {
        return 0;
    }
    if (subject.folded_ascii) {
        return trie_scan::scan_ascii(trie, static_cast<const std::uint8_t*>(subject.text.data),
                                     subject.text.size, sink);
    }
    return visit(subject, [&](const auto& chars, const auto& lower, const auto& positions) {
        return trie_scan::scan(trie, chars, lower, positions, sink);
    });
}

}  // namespace dictation_text::scan
