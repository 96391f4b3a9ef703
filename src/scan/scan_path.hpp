// Which index serves the scan of a call. Release builds choose by cost for every call; a
// build for the test suite can force one path for every call (CMake option
// DICTATION_TEXT_FORCE_PATH), so that the same tests reach each of them.
#pragma once

namespace dictation_text {

enum class ScanPath { ByCost, Spans, Trie };

#if defined(DICTATION_TEXT_FORCE_PATH_SPANS)
inline constexpr ScanPath kForcedScanPath = ScanPath::Spans;
#elif defined(DICTATION_TEXT_FORCE_PATH_TRIE)
inline constexpr ScanPath kForcedScanPath = ScanPath::Trie;
#else
inline constexpr ScanPath kForcedScanPath = ScanPath::ByCost;
#endif

}  // namespace dictation_text
