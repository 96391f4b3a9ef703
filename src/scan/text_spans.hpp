// The spans of a short text where a phrase could match, indexed by what their lower-cased
// copy reads. Looking a phrase up here costs one hash, so a large vocabulary against a short
// utterance needs no trie of the vocabulary.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/code_points.hpp"
#include "scan/entries.hpp"
#include "scan/phrase_list.hpp"
#include "scan/subject.hpp"

namespace dictation_text::scan {

// Hash of a phrase read from the copy, one code point at a time.
struct PhraseHash {
    std::uint64_t value = 0xcbf29ce484222325ull;
    void add(CodePoint c) { value = (value ^ c) * 0x100000001b3ull; }
};

class TextSpans {
public:
    // Indexes every span text[i:j] that starts where a match may start, ends where a match
    // may end and reads at most as many code points of the copy as the longest phrase; then
    // gives each phrase's form the entry of its phrases by their SameForm rule. A form that
    // no span reads cannot match in this text and is dropped. Once only.
    void build(const Subject& subject, const PhraseList& phrases);

    // Reports the longest span with an entry at each start, left to right, skipping starts
    // inside an earlier match; as the trie scan does.
    template <class Sink>
    int scan(Sink& sink) const {
        Position resume = 0;
        size_t k = 0;
        while (k < spans_.size()) {
            const Position start = spans_[k].start;
            size_t group_end = k;
            while (group_end < spans_.size() && spans_[group_end].start == start) {
                ++group_end;
            }
            if (start >= resume) {
                for (size_t m = group_end; m-- > k;) {
                    const Entry entry = entries_[static_cast<size_t>(spans_[m].content)];
                    if (entry != kNoEntry) {
                        if (sink.on_match(start, spans_[m].end, entry) < 0) {
                            return -1;
                        }
                        resume = spans_[m].end;
                        break;
                    }
                }
            }
            k = group_end;
        }
        return 0;
    }

private:
    struct Span {
        Position start;  // text positions
        Position end;
        std::int32_t content;
    };
    struct Content {
        std::uint64_t hash;
        Position from;  // position in the copy
        Position length;
    };

    void index_spans(const Subject& subject, Position longest);

    // The entry slot shared by all spans whose copy reads the code points `cps`, or null when
    // none does.
    template <class Chars>
    Entry* entry_slot(const Chars& cps) {
        if (cps.size > longest_ || spans_.empty()) {
            return nullptr;
        }
        PhraseHash hash;
        for (Position k = 0; k < cps.size; ++k) {
            hash.add(cps[k]);
        }
        const std::int32_t id = find_content(hash.value, cps);
        return id < 0 ? nullptr : &entries_[static_cast<size_t>(id)];
    }

    // The content that reads `cps`, or -1.
    template <class Chars>
    std::int32_t find_content(std::uint64_t hash, const Chars& cps) const {
        const size_t mask = table_.size() - 1;
        for (size_t slot = static_cast<size_t>(hash) & mask;; slot = (slot + 1) & mask) {
            const std::int32_t id = table_[slot];
            if (id < 0) {
                return -1;
            }
            const Content& c = contents_[static_cast<size_t>(id)];
            if (c.hash == hash && c.length == cps.size && reads(c, cps)) {
                return id;
            }
        }
    }
    template <class Chars>
    bool reads(const Content& c, const Chars& cps) const {
        for (Position k = 0; k < cps.size; ++k) {
            if (copy_[static_cast<size_t>(c.from + k)] != cps[k]) {
                return false;
            }
        }
        return true;
    }
    std::int32_t add_span_content(std::uint64_t hash, Position from, Position length);

    CodePointBuffer copy_;             // the lower-cased copy
    std::vector<Span> spans_;          // by start, then by end
    std::vector<Content> contents_;    // distinct readings of the spans
    std::vector<Entry> entries_;       // one per content
    std::vector<std::int32_t> table_;  // open addressing over contents_
    Position longest_ = 0;
};

}  // namespace dictation_text::scan
