// Every scan path of the engine (the text's spans, the phrase trie with its general and ASCII
// scans, the choice by cost) against cases with known matches and against the reference
// matcher on random cases, in every reading of the text.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "engine/case_generator.hpp"
#include "engine/engine_case.hpp"
#include "scan/phrase_index.hpp"

namespace dictation_text::engine_check {
namespace {

using namespace std::string_view_literals;

constexpr ScanPath kPaths[] = {ScanPath::Spans, ScanPath::Trie, ScanPath::ByCost};
constexpr SameForm R = SameForm::Replaces;
constexpr SameForm K = SameForm::KeepsFirst;

struct Row {
    std::u32string_view form;
    Entry entry;
    SameForm same_form = R;
};

Case case_of(std::u32string_view text, const std::vector<Row>& rows) {
    Case c = lowered(code_points(text));
    for (const Row& row : rows) {
        c.phrases.push_back(PhraseSpec{code_points(row.form), row.entry, row.same_form, {}});
    }
    return c;
}

// Calls f with each reading of `base` that the engine accepts: text and copy in each unit
// size wide enough, ASCII text read in blocks or not, a text read as its own copy, lowered as
// read, or not, offsets passed where positions coincide or not, the ASCII phrases as code
// points or as ASCII text in mixed case, and the text right behind a word character in
// memory or not.
template <class F>
void for_each_reading(const Case& base, F&& f) {
    for (const int text_unit : {1, 2, 4}) {
        for (const int copy_unit : {1, 2, 4}) {
            for (const int how : {0, 1, 2}) {  // copied, ASCII in blocks, lowered as read
                for (const bool mapped : {false, true}) {
                    for (const bool ascii_phrases : {false, true}) {
                        Case c = base;
                        c.text_unit = text_unit;
                        c.copy_unit = copy_unit;
                        c.ascii = how == 1;
                        c.lowers_as_read = how == 2;
                        c.mapped = mapped;
                        make_readable(c);
                        if (c.text_unit != text_unit || c.copy_unit != copy_unit ||
                            c.ascii != (how == 1) || c.lowers_as_read != (how == 2) ||
                            c.mapped != mapped) {
                            continue;  // the same as another reading, or none
                        }
                        bool any_ascii = false;
                        for (PhraseSpec& p : c.phrases) {
                            if (ascii_phrases && is_ascii(p.form)) {
                                any_ascii = true;
                                for (size_t k = 0; k < p.form.size(); ++k) {
                                    const CodePoint cp = p.form[k];
                                    const bool upper = k % 2 == 0 && cp >= 'a' && cp <= 'z';
                                    p.ascii_spelling.push_back(
                                        static_cast<std::uint8_t>(upper ? cp - 'a' + 'A' : cp));
                                }
                            }
                        }
                        if (ascii_phrases && !any_ascii) {
                            continue;
                        }
                        for (const bool behind_word : {false, true}) {
                            c.behind_word = behind_word;
                            f(c);
                        }
                    }
                }
            }
        }
    }
}

struct Known {
    std::string what;
    std::u32string_view text;
    std::vector<Row> phrases;
    Matches want;
};

std::u32string repeated(std::u32string_view s, int times) {
    std::u32string out;
    for (int k = 0; k < times; ++k) {
        out += s;
    }
    return out;
}

const std::u32string kGluedAtBlockEdge =
    repeated(U"a", 16) + U"b" + repeated(U"a", 15) + U" b" + repeated(U" ", 16);
const std::u32string kAcrossBlocks = repeated(U"comma ", 8);
// A match from block 0 that ends at the last position of block 1, where the next one starts.
const std::u32string kEndsAtLastOfBlock =
    repeated(U"a", 9) + U" " + repeated(U"b", 20) + U",,c" + repeated(U" ", 20);
const std::u32string kLongPhrase = repeated(U"b", 20) + U",";

const std::vector<Known> kKnown = {
    {"between words", U"one comma two", {{U"comma", 0}}, {{4, 9, 0}}},
    {"glued to words or digits on either side; '_' and punctuation are no word characters",
     U"commas xcomma comma2 comma_ (comma) comma",
     {{U"comma", 0}},
     {{21, 26, 0}, {29, 34, 0}, {36, 41, 0}}},
    {"between underscores", U"x_comma_y", {{U"comma", 0}}, {{2, 7, 0}}},
    {"the last ASCII code point, U+007F, second in a phrase", U"a x\x7f b x\x7f" U"b",
     {{U"x\x7f", 0}},
     {{2, 4, 0}}},
    {"the longest that ends at a boundary wins, else a shorter one",
     U"new line new lines new liner",
     {{U"new", 0}, {U"new line", 1}},
     {{0, 8, 1}, {9, 12, 0}, {19, 22, 0}}},
    {"no overlaps: the scan resumes after a match", U"a b c", {{U"a b", 0}, {U"b c", 1}},
     {{0, 3, 0}}},
    {"phrases that share prefixes",
     U"abc abd ab a abe",
     {{U"a", 0}, {U"ab", 1}, {U"abc", 2}, {U"abd", 3}},
     {{0, 3, 2}, {4, 7, 3}, {8, 10, 1}, {11, 12, 0}}},
    {"a start is judged by the character before it, not the phrase's first",
     U"a, b a ,b",
     {{U", b", 0}, {U",b", 1}},
     {{7, 9, 1}}},
    {"spaces inside a phrase are compared exactly", U"new  line new line",
     {{U"new line", 0}}, {{10, 18, 0}}},
    {"a phrase longer than what is left of the text", U"comm x comm", {{U"comma", 0}}, {}},
    {"the empty text", U"", {{U"comma", 0}}, {}},
    {"no phrases", U"comma", {}, {}},
    {"U+0130 lowers to two code points", U"\u0130stanbul", {{U"i\u0307stanbul", 0}},
     {{0, 8, 0}}},
    {"no match ends inside the copy of U+0130; U+0307 is no word character",
     U"\u0130 i\u0307 \u0130",
     {{U"i", 0}},
     {{2, 3, 0}}},
    {"U+0130 and its decomposed spelling read alike", U"\u0130 i\u0307 \u0130",
     {{U"i", 0}, {U"i\u0307", 1}},
     {{0, 1, 1}, {2, 4, 1}, {5, 6, 1}}},
    {"text positions behind U+0130", U"\u0130\u0130 comma", {{U"comma", 0}}, {{3, 8, 0}}},
    {"a phrase across U+0130", U"x \u0130y", {{U"x i\u0307y", 0}}, {{0, 4, 0}}},
    {"the Kelvin sign lowers to ASCII", U"\u212a \u212ak", {{U"k", 0}, {U"kk", 1}},
     {{0, 1, 0}, {2, 4, 1}}},
    {"beyond the BMP: letters that lower and not, a non-word emoji",
     U"\U00010400\U0001d400 \U0001f600comma\U0001f600",
     {{U"\U00010428\U0001d400", 0}, {U"comma", 1}},
     {{0, 2, 0}, {4, 9, 1}}},
    {"capital sigma", U"\u039f\u0394\u039f\u03a3 \u03bf\u03b4\u03bf\u03c3",
     {{U"\u03bf\u03b4\u03bf\u03c3", 0}},
     {{0, 4, 0}, {5, 9, 0}}},
    {"a word across the edge of two ASCII blocks", kGluedAtBlockEdge, {{U"b", 0}},
     {{33, 34, 0}}},
    {"matches across the edges of ASCII blocks", kAcrossBlocks, {{U"comma", 0}},
     {{0, 5, 0}, {6, 11, 0}, {12, 17, 0}, {18, 23, 0}, {24, 29, 0}, {30, 35, 0}, {36, 41, 0},
      {42, 47, 0}}},
    {"a match right behind one that ends at the last position of an ASCII block",
     kEndsAtLastOfBlock,
     {{kLongPhrase, 0}, {U",c", 1}},
     {{10, 31, 0}, {31, 33, 1}}},
    {"SameForm: the last Replaces", U"x", {{U"x", 0}, {U"x", 1}}, {{0, 1, 1}}},
    {"SameForm: the first KeepsFirst", U"x", {{U"x", 0, K}, {U"x", 1, K}}, {{0, 1, 0}}},
    {"SameForm: Replaces after KeepsFirst", U"x", {{U"x", 0, K}, {U"x", 1, R}}, {{0, 1, 1}}},
    {"SameForm: KeepsFirst after Replaces", U"x", {{U"x", 0, R}, {U"x", 1, K}}, {{0, 1, 0}}},
    {"SameForm: Replaces after a KeepsFirst that kept the form", U"x",
     {{U"x", 0, R}, {U"x", 1, K}, {U"x", 2, R}},
     {{0, 1, 2}}},
    {"phrases that begin at U+0000, U+003F and U+0040, U+007F and U+0080",
     U"\x00u \x3fv \x40w \x7fy \x80z"sv,
     {{U"\x80z", 0}, {U"\x7fy", 1}, {U"\x40w", 2}, {U"\x3fv", 3}, {U"\x00u"sv, 4}},
     {{0, 2, 4}, {3, 5, 3}, {6, 8, 2}, {9, 11, 1}, {12, 14, 0}}},
};

TEST_CASE("every scan path, in every reading of the text, finds the known matches") {
    for (const Known& known : kKnown) {
        CAPTURE(known.what);
        const Case base = case_of(known.text, known.phrases);
        CHECK(reference_matches(base) == known.want);
        int readings = 0;
        for_each_reading(base, [&](const Case& c) {
            ++readings;
            for (const ScanPath path : kPaths) {
                const Matches got = engine_matches(c, path);
                if (got != known.want) {
                    FAIL_CHECK(describe(c) << "path " << path_name(path) << " finds "
                                           << got << " instead of " << known.want);
                }
            }
        });
        CHECK(readings > 0);
    }
}

// Stops the scan at its `stop_at`-th match.
struct StopAt {
    int stop_at;
    int calls = 0;
    int on_match(Position, Position, Entry) { return ++calls == stop_at ? -1 : 0; }
};

TEST_CASE("a sink that returns -1 stops the scan on every path") {
    const std::u32string long_text = repeated(U"a b ", 12);
    for (const std::u32string_view text : {std::u32string_view(U"a b a b a"),
                                           std::u32string_view(long_text)}) {
        for (const bool ascii : {false, true}) {
            Case c = case_of(text, {{U"a", 0}});
            c.ascii = ascii;
            make_readable(c);
            const auto all = static_cast<int>(reference_matches(c).size());
            REQUIRE(all >= 3);
            const EngineInput input(c);
            for (const ScanPath path : kPaths) {
                CAPTURE(path_name(path));
                scan::PhraseIndex index;
                index.build(input.subject(), input.phrases(), path);
                StopAt second{2};
                CHECK(index.scan(input.subject(), second) == -1);
                CHECK(second.calls == 2);
                StopAt never{0};
                CHECK(index.scan(input.subject(), never) == 0);
                CHECK(never.calls == all);
            }
        }
    }
}

// Checks every scan path against the reference in the plainest reading of `c`, and in its
// reading as ASCII bytes where that is one.
void check_against_reference(Case c) {
    for (const bool ascii : {false, true}) {
        c.ascii = ascii;
        make_readable(c);
        if (c.ascii != ascii) {
            continue;
        }
        const auto difference = first_difference(c);
        CHECK_MESSAGE(!difference, *difference);
    }
}

TEST_CASE("a form given by many phrases keeps the entry of their SameForm rules in list order") {
    // More phrases of one form than a sort handles by insertion, among phrases that begin
    // like it, go longer or stop short: they are sorted with the others at each node on the
    // way to the form's.
    RandomChoices choices(31);
    for (const std::u32string_view form : {U"ab", U"\u00e9\u00e9", U"\U00010428a"}) {
        for (int round = 0; round < 40; ++round) {
            const std::u32string more = std::u32string(form) + U"b";
            const std::u32string shorter(form.substr(0, 1));
            Case c = lowered(code_points(std::u32string(form) + U" " + more + U" " + shorter));
            for (Entry entry = 0; entry < 80; ++entry) {
                const std::uint32_t which = choices.below(4);
                const std::u32string_view spelling =
                    which < 2 ? form : which == 2 ? std::u32string_view(more) : shorter;
                c.phrases.push_back(PhraseSpec{code_points(spelling), entry,
                                               choices.one_in(4) ? R : K, {}});
            }
            check_against_reference(c);
        }
    }
}

TEST_CASE("a table of a hundred thousand phrases") {
    // Every word of five letters over ten: ASCII letters, in capitals for a third of them, or
    // letters that lower to themselves within Latin-1, the BMP and beyond it.
    for (const std::u32string_view letters :
         {std::u32string_view(U"abcdefghij"),
          std::u32string_view(U"ab\u00e9\u00fc\u0430\u0431\u4e00\U00010428\U00010429z")}) {
        Case c = lowered(code_points(std::u32string(letters.substr(0, 5)) + U" " +
                                     std::u32string(letters.substr(5, 5)) + U" aaaa bbbbbb " +
                                     std::u32string(5, letters[9])));
        for (Entry entry = 0; entry < 100000; ++entry) {
            CodePoints form;
            for (Entry rest = entry; form.size() < 5; rest /= 10) {
                form.push_back(letters[static_cast<size_t>(rest % 10)]);
            }
            PhraseSpec p{form, entry, entry % 2 == 0 ? R : K, {}};
            if (is_ascii(form) && entry % 3 == 0) {
                for (const CodePoint cp : form) {
                    p.ascii_spelling.push_back(static_cast<std::uint8_t>(cp - 'a' + 'A'));
                }
            }
            c.phrases.push_back(std::move(p));
        }
        REQUIRE(reference_matches(c).size() == 3);
        check_against_reference(c);
    }
}

TEST_CASE("every scan path finds what the reference finds in random cases") {
    constexpr int kCases = 8000;
    RandomChoices choices(20251218);
    int with_matches = 0;
    int failures = 0;
    for (int k = 0; k < kCases && failures < 3; ++k) {
        const Case c = make_case(choices);
        if (const auto difference = first_difference(c)) {
            ++failures;
            FAIL_CHECK("case " << k << "\n" << *difference);
        }
        with_matches += !reference_matches(c).empty();
    }
    CHECK(failures == 0);
    // The cases are made so that most of them match somewhere.
    CHECK(with_matches > kCases / 2);
}

}  // namespace
}  // namespace dictation_text::engine_check
