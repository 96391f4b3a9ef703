// The phrases of one call, indexed for the scan of one text: as a trie of the phrases, or,
// when the text is short beside the number of phrases, as the spans of the text itself.
// Either way every phrase resolves to an entry slot, and the scan reports, from left to
// right, the longest phrase with an entry that stands between word boundaries.
#pragma once

#include <Python.h>

#include <cstdint>

#include "scan/lowered_text.hpp"
#include "scan/phrase_list.hpp"
#include "scan/phrase_trie.hpp"
#include "scan/text_spans.hpp"
#include "scan/text_walk.hpp"

namespace dictation_text {

static_assert(PhraseTrie::kNoEntry == TextSpans::kNoEntry);

class PhraseIndex {
public:
    static constexpr std::int32_t kNoEntry = PhraseTrie::kNoEntry;

    // Indexes `phrases` for the exact str `text` with its copy `lowered`. Each phrase takes
    // the slot of its form when the slot is free or the phrase replaces; a form that cannot
    // occur in the text is dropped.
    void build(PyObject* text, const LoweredText& lowered, const PhraseList& phrases);

    // Calls sink.on_match(start, end, entry) for each accepted match in text order; a sink
    // returns -1 with an exception set to stop, and then so does scan.
    template <class Sink>
    int scan(PyObject* text, const LoweredText& lowered, Sink& sink) const {
        if (use_spans_) {
            return spans_.scan(sink);
        }
        if (trie_.empty()) {
            return 0;
        }
        return visit_lowered(text, lowered, [&](const auto& chars, const auto& lower, const auto& positions) {
            return scan_trie(chars, lower, positions, sink);
        });
    }

private:
    template <class Text, class Lower, class Positions, class Sink>
    int scan_trie(const Text& chars, const Lower& lower, const Positions& positions, Sink& sink) const {
        Py_ssize_t i = next_start(chars, 0);
        while (i < chars.size) {
            std::int32_t node = PhraseTrie::kRoot;
            std::int32_t best = kNoEntry;
            Py_ssize_t best_end = i;
            walk_copy(
                chars, lower, positions, i,
                [&](Py_UCS4 c) {
                    node = trie_.child(node, c);
                    if (node == PhraseTrie::kNoNode) {
                        return Step::Stop;
                    }
                    return trie_.entry(node) == kNoEntry ? Step::Go : Step::Test;
                },
                [&](Py_ssize_t end) {
                    best = trie_.entry(node);
                    best_end = end;
                });
            if (best == kNoEntry) {
                i = next_start(chars, i + 1);
                continue;
            }
            if (sink.on_match(i, best_end, best) < 0) {
                return -1;
            }
            i = next_start(chars, best_end);
        }
        return 0;
    }

    std::int32_t* entry_slot(const Py_UCS4* cps, size_t n) {
        return use_spans_ ? spans_.entry_slot(cps, n) : &trie_.entry_slot(cps, n);
    }

    bool use_spans_ = false;
    PhraseTrie trie_;
    TextSpans spans_;
};

}  // namespace dictation_text
