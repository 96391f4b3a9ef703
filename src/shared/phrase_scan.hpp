// One scan of a text for the phrases of a table, as both public functions make it.
#pragma once

#include "scan/phrase_index.hpp"
#include "scan/phrase_list.hpp"
#include "scan/scan_path.hpp"
#include "shared/lowered_text.hpp"

namespace dictation_text {

// Indexes `phrases` for the text of `lowered` and calls sink.on_match(start, end, entry) for
// each match in text order. -1 when the sink stopped the scan with an exception set.
template <class Sink>
int scan_phrases(const LoweredText& lowered, const scan::PhraseList& phrases, Sink& sink) {
    scan::PhraseIndex index;
    index.build(lowered.subject(), phrases, scan::kBuildScanPath);
    return index.scan(lowered.subject(), sink);
}

}  // namespace dictation_text
