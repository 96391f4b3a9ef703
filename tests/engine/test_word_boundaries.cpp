// The ASCII scan's judgement of 16 positions at once against the one rule of word boundaries.
#include <Python.h>

#include <doctest/doctest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/case_generator.hpp"
#include "scan/char_database.hpp"
#include "scan/word_boundaries.hpp"

namespace dictation_text::scan {
namespace {

using Block = std::array<std::uint8_t, kAsciiBlock>;

// The expected answer comes from libpython's Unicode database rather than from the scan's own
// table, so the two can disagree when that table is wrong.
bool interpreter_isalnum(unsigned c) {
    return Py_UNICODE_ISALNUM(static_cast<Py_UCS4>(c));
}

std::string shown(const Block& block, bool after_word) {
    std::ostringstream out;
    out << "after_word " << after_word << ", bytes";
    for (const std::uint8_t b : block) {
        // Widened to unsigned because a uint8_t would be streamed as a character, which is
        // unreadable for control bytes such as 0x7f.
        out << ' ' << unsigned{b};
    }
    return out.str();
}

// What next_start finds in the block behind a word character ('a') or a space: bit k for a
// start at position k.
unsigned starts_by_next_start(const Block& block, bool after_word) {
    // One byte longer than the block: index 0 holds the character before it, so block position k
    // sits at text index k + 1 and its first position is judged by a real neighbour.
    std::array<std::uint8_t, kAsciiBlock + 1> text{};
    text[0] = after_word ? 'a' : ' ';
    std::copy(block.begin(), block.end(), text.begin() + 1);
    const CodePoints<std::uint8_t> chars{text.data(), static_cast<Position>(text.size())};
    unsigned want = 0;
    // Resuming at p + 1 finds starts at adjacent positions too. Subtracting 1 undoes the shift: a
    // start at text index 1 sets bit 0, one at index 16 sets bit 15.
    for (Position p = next_start(chars, 1); p < chars.size; p = next_start(chars, p + 1)) {
        want |= 1u << (p - 1);
    }
    return want;
}

// Each way of finding the starts of a block that this build has.
struct BlockStarts {
    const char* name;
    unsigned (*starts)(const std::uint8_t*, bool);
};
// The word-based way is in every build; the SSE2 one is listed only where its macro is defined, so
// a build without it still tests the other.
constexpr BlockStarts kBlockStarts[] = {
    {"by words", ascii_block_starts_by_words},
#if defined(DICTATION_TEXT_SSE2)
    {"by SSE2", ascii_block_starts_by_sse2},
#endif
};

void check_block(const Block& block, bool after_word, int& failures) {
    const unsigned want = starts_by_next_start(block, after_word);
    for (const BlockStarts& way : kBlockStarts) {
        const unsigned got = way.starts(block.data(), after_word);
        // The left operand comes first so that only a mismatch counts. The caller's counter runs
        // on across blocks, which limits the printed failures to five for the whole run, not five
        // per block.
        if (got != want && ++failures <= 5) {
            FAIL_CHECK(shown(block, after_word) << ": starts " << way.name << " " << std::hex
                                                << got << ", next_start finds " << want);
        }
    }
}

TEST_CASE("the ASCII table of word characters and ascii_non_word agree with str.isalnum") {
    for (unsigned c = 0; c < 128; ++c) {
        CHECK_MESSAGE(is_word_char(c) == interpreter_isalnum(c), "byte " << c);
    }
    // Every byte value in every lane, beside every byte value in the other lanes, so that
    // no lane's sum carries into its neighbour.
    int failures = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
        for (unsigned b = 0; b < 128; ++b) {
            for (unsigned other = 0; other < 128; ++other) {
                std::array<std::uint8_t, 8> bytes;
                // Fill first, then set the lane; the other order would overwrite the byte under
                // test.
                bytes.fill(static_cast<std::uint8_t>(other));
                bytes[lane] = static_cast<std::uint8_t>(b);
                std::uint64_t want = 0;
                for (unsigned k = 0; k < 8; ++k) {
                    if (!interpreter_isalnum(bytes[k])) {
                        // The expected mask has the top bit of byte k set for a non-word byte k: a
                        // space in lane 2 alone gives 0x80 << 16, or 0x800000.
                        want |= std::uint64_t{0x80} << (8 * k);
                    }
                }
                const std::uint64_t got = ascii_non_word(load_ascii_word(bytes.data()));
                if (got != want && ++failures <= 5) {
                    FAIL_CHECK("byte " << b << " in lane " << lane << " among " << other
                                       << ": " << std::hex << got << " instead of " << want);
                }
            }
        }
    }
    CHECK(failures == 0);
}

TEST_CASE("each way of finding a block's starts finds what next_start finds") {
    // doctest runs the case again from the top for each subcase, so each begins with a count of
    // zero and reaches the final check.
    int failures = 0;
    SUBCASE("every byte value in every lane, among word characters, spaces, or both") {
        for (const char* background : {"aaaaaaaaaaaaaaaa", "                ", "a a a a a a a a ",
                                       " a a a a a a a a", "Z9Z9Z9Z9Z9Z9Z9Z9"}) {
            for (unsigned lane = 0; lane < kAsciiBlock; ++lane) {
                for (unsigned b = 0; b < 128; ++b) {
                    Block block;
                    // Each background is exactly 16 characters long, so this copies all of it but
                    // the terminating NUL; a larger kAsciiBlock would need longer strings.
                    std::copy(background, background + kAsciiBlock, block.begin());
                    block[lane] = static_cast<std::uint8_t>(b);
                    // Both values are tried because whether position 0 is a start depends on the
                    // character before the block.
                    check_block(block, false, failures);
                    check_block(block, true, failures);
                }
            }
        }
    }
    SUBCASE("random blocks") {
        // Mostly the bytes at the edges of the ranges of word characters.
        static constexpr std::u32string_view kEdges = U"/09:@AZ[`az{ _.\x7f";
        engine_check::RandomChoices choices(20240611);
        for (int round = 0; round < 20000; ++round) {
            Block block;
            for (std::uint8_t& b : block) {
                // About one byte in four is any ASCII value, the others an edge. The 16 must stay
                // equal to the number of characters in kEdges.
                b = static_cast<std::uint8_t>(choices.one_in(4) ? choices.below(128)
                                                                : kEdges[choices.below(16)]);
            }
            check_block(block, choices.one_in(2), failures);
        }
    }
    CHECK(failures == 0);
}

}  // namespace
}  // namespace dictation_text::scan
