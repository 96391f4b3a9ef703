// One scan of a text for the phrases of a table, as both public functions make it.
#pragma once

#include "scan/phrase_index.hpp"
#include "scan/phrase_list.hpp"
#include "scan/phrase_trie.hpp"
#include "scan/scan_path.hpp"
#include "scan/trie_scan.hpp"
#include "strings/lowered_text.hpp"

namespace dictation_text {

// Calls sink.on_match(start, end, entry) for each match of `phrases` in the text of `lowered`,
// in text order: through `trie`, the phrases' trie built for earlier calls, or, when it is
// null, through an index of the phrases made for this text. -1 when the sink stopped the scan
// with an exception set.
template <class Sink>
int scan_phrases(const LoweredText& lowered, const scan::PhraseList& phrases,
                 const scan::PhraseTrie* trie, Sink& sink) {
    if (trie != nullptr) {
        return scan::scan_with_trie(*trie, lowered.subject(), sink);
    }
    scan::PhraseIndex index;
    index.build(lowered.subject(), phrases, scan::kBuildScanPath);
    return index.scan(lowered.subject(), sink);
}

}  // namespace dictation_text
