// Which index serves the scan of a call. Release builds choose by cost for every call; a
// build for the test suite can force one path for every call (CMake option
// DICTATION_TEXT_FORCE_PATH), so that the same tests reach each of them.
#pragma once

namespace dictation_text::scan {

enum class ScanPath {
    ByCost,  // the cheaper of the two for each text
    Spans,   // the spans of the text itself
    Trie,    // the phrase trie
};

#if defined(DICTATION_TEXT_FORCE_PATH_SPANS)
inline constexpr ScanPath kBuildScanPath = ScanPath::Spans;
#elif defined(DICTATION_TEXT_FORCE_PATH_TRIE)
inline constexpr ScanPath kBuildScanPath = ScanPath::Trie;
#else
inline constexpr ScanPath kBuildScanPath = ScanPath::ByCost;
#endif

}  // namespace dictation_text::scan
