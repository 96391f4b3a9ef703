// The search for the next break punctuation in a text of one byte a code point: sixteen bytes
// at a time with SSE2, where there is SSE2, against the byte by byte search, and that against
// the five code points themselves.
#include <doctest/doctest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scan/break_punctuation.hpp"

namespace dictation_text::scan {
namespace {

struct Search {
    const char* name;
    Position (*next)(const std::uint8_t*, Position, Position);
};
constexpr Search kSearches[] = {
    {"as searched", next_break_punctuation},
#if defined(DICTATION_TEXT_SSE2)
    {"by SSE2", next_break_punctuation_by_sse2},
#endif
};

std::string shown(const std::vector<std::uint8_t>& bytes, Position from) {
    std::ostringstream out;
    out << "from " << from << ", bytes";
    for (const std::uint8_t b : bytes) {
        out << ' ' << unsigned{b};
    }
    return out.str();
}

// Every way from every position of `bytes`, against the byte by byte search.
void check(const std::vector<std::uint8_t>& bytes, int& failures) {
    const auto size = static_cast<Position>(bytes.size());
    for (Position from = 0; from <= size; ++from) {
        const Position want = next_break_punctuation_by_bytes(bytes.data(), from, size);
        for (const Search& search : kSearches) {
            const Position got = search.next(bytes.data(), from, size);
            if (got != want && ++failures <= 5) {
                FAIL_CHECK(shown(bytes, from) << ": " << search.name << " finds " << got
                                              << ", byte by byte " << want);
            }
        }
    }
}

TEST_CASE("break punctuation is . , ! ? and U+2026") {
    for (CodePoint c = 0; c < 0x3000; ++c) {
        const bool want = c == 0x2e || c == 0x2c || c == 0x21 || c == 0x3f || c == 0x2026;
        CHECK_MESSAGE(is_break_punctuation(c) == want, "code point " << c);
    }
}

TEST_CASE("every byte value at every place of texts of every length up to 40") {
    int failures = 0;
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (unsigned b = 0; b < 256; ++b) {
                // The byte among blanks, and among bytes one above and one below break
                // punctuation, whose sums and differences lie next to theirs.
                for (const std::uint8_t around : {std::uint8_t{' '}, std::uint8_t{'-'},
                                                  std::uint8_t{'/'}, std::uint8_t{0x80}}) {
                    std::vector<std::uint8_t> bytes(length, around);
                    bytes[at] = static_cast<std::uint8_t>(b);
                    check(bytes, failures);
                }
            }
        }
    }
    CHECK(failures == 0);
}

TEST_CASE("random texts of break punctuation and the bytes around it") {
    std::mt19937 random(2026);
    const std::uint8_t alphabet[] = {'.', ',', '!', '?', '-', '/', '+', '>', '@', ' ', 'a',
                                     0x00, 0x01, 0x7f, 0x80, 0xae, 0xac, 0xff};
    std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<size_t> length(0, 70);
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes(length(random));
        for (std::uint8_t& b : bytes) {
            // Mostly a letter, so that a search runs through blocks before it finds one.
            b = random() % 3 == 0 ? alphabet[pick(random)] : std::uint8_t{'a'};
        }
        check(bytes, failures);
    }
    CHECK(failures == 0);
}

}  // namespace
}  // namespace dictation_text::scan
