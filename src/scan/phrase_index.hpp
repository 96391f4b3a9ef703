// The phrases of a table indexed for the scan of one text: in the phrase trie, or, when the
// text is short beside its phrases, by the spans of the text itself. Either way the scan
// reports, from left to right, the longest phrase with an entry that stands between word
// boundaries.
#pragma once

#include "scan/phrase_list.hpp"
#include "scan/phrase_trie.hpp"
#include "scan/scan_path.hpp"
#include "scan/subject.hpp"
#include "scan/text_spans.hpp"
#include "scan/trie_scan.hpp"

namespace dictation_text::scan {

class PhraseIndex {
public:
    // Indexes `phrases` for `subject` in the way `path` names, or the cheaper way for this
    // text. Each form keeps an entry by the SameForm rule of its phrases.
    void build(const Subject& subject, const PhraseList& phrases, ScanPath path);

    // Calls sink.on_match(start, end, entry) for each match in text order; a sink returns -1
    // to stop, and then so does the scan.
    template <class Sink>
    int scan(const Subject& subject, Sink& sink) const {
        if (uses_spans_) {
            return spans_.scan(sink);
        }
        return scan_with_trie(trie_, subject, sink);
    }

private:
    bool uses_spans_ = false;
    PhraseTrie trie_;
    TextSpans spans_;
};

}  // namespace dictation_text::scan
