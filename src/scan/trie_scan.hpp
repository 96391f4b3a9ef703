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

// Of the positions in `starts` (bit 7 of byte k for position at + k), those where some
// phrase may begin, judged by their first two code points.
inline std::uint64_t phrase_starts(const PhraseTrie& trie, std::uint64_t starts,
                                   const AsciiFolded& lower, Position at) {
    std::uint64_t kept = 0;
    for (std::uint64_t rest = starts; rest != 0; rest &= rest - 1) {
        const int bit = std::countr_zero(rest);
        const Position p = at + bit / 8;
        kept |= static_cast<std::uint64_t>(trie.may_start_ascii(lower[p], lower[p + 1])) << bit;
    }
    return kept;
}

// The same scan for ASCII text, in blocks of kAsciiBlock positions: the starts of a block
// are found at once and only those where some phrase may begin are tried, so that the many
// words that no phrase starts with cost no branch each. A start inside an earlier match is
// passed over.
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
    // A block is judged with the code point after its last position, the second code point
    // of a start there.
    Position block = 0;
    for (; block + kAsciiBlock < n; block += kAsciiBlock) {
        if (resume >= block + kAsciiBlock) {
            continue;
        }
        const AsciiBlockStarts starts =
            ascii_block_starts(data + block, block > 0 && is_word_char(chars[block - 1]));
        const std::uint64_t kept[2] = {phrase_starts(trie, starts.low, lower, block),
                                       phrase_starts(trie, starts.high, lower, block + 8)};
        for (int half = 0; half < 2; ++half) {
            for (std::uint64_t rest = kept[half]; rest != 0; rest &= rest - 1) {
                const Position start = block + half * 8 + std::countr_zero(rest) / 8;
                if (start >= resume && try_at(start) < 0) {
                    return -1;
                }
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
