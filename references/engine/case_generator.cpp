#include "case_generator.hpp"

#include <algorithm>
#include <string_view>

namespace dictation_text::engine_check {

std::uint32_t RandomChoices::below(std::uint32_t n) {
    state_ += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z % n);
}

std::uint32_t ByteChoices::next_byte() {
    if (left_ == 0) {
        return 0;
    }
    --left_;
    return *data_++;
}

std::uint32_t ByteChoices::below(std::uint32_t n) {
    std::uint32_t value = next_byte();
    if (n > 256) {
        value = value << 8 | next_byte();
    }
    return value % n;
}

namespace {

// The characters of a text: mostly the common ones, one in eight a rare one.
struct Alphabet {
    std::u32string_view common;
    std::u32string_view rare;
};

// Word characters beside the non-word characters that border them in ASCII ('/' and ':'
// around the digits, '@' '[' '`' '{' around the letters), spaces, punctuation, '_'.
constexpr Alphabet kAscii{U"abAB  ,_1", U"zZ09@[`{/:\t.-'"};
// Letters that lower within Latin-1, and non-word characters beyond ASCII.
constexpr Alphabet kLatin1{U"ab\u00c9\u00e9  ,_", U"zZ09@[`{/:.\u00df\u00b5\u00a0\u00b7\u00c0"};
// U+0130 lowers to two code points (U+0307 alone is no word character); capital sigma to
// either small sigma; the Kelvin sign to ASCII 'k', U+0178 to Latin-1, U+1E9E to U+00DF.
constexpr Alphabet kBmp{
    U"ab\u0130i\u03a3\u03c3  ,\u212a",
    U"zZ09_.k\u0307\u03c2\u0178\u00ff\u1e9e\u00df\u0663\u3000\u2014\u0399\u00e9"};
// Letters beyond the BMP that lower (U+10400) and do not (U+1D400), a non-word one (U+1F600)
// and a digit (U+1D7CF).
constexpr Alphabet kAstral{
    U"ab\u0130\U00010400\U00010428\U0001d400  ,\U0001f600",
    U"zZ09_.\u0307\u03a3\u03c3\u212a\U0001d7cf\u3000\u00e9"};

const Alphabet& pick_alphabet(Choices& choices) {
    const std::uint32_t kind = choices.below(8);
    return kind < 3 ? kAscii : kind == 3 ? kLatin1 : kind < 6 ? kBmp : kAstral;
}

CodePoint pick(Choices& choices, std::u32string_view from) {
    return from[choices.below(static_cast<std::uint32_t>(from.size()))];
}

Position text_length(Choices& choices) {
    switch (choices.below(4)) {
        case 0:
            return choices.below(7);
        case 1:
            return choices.below(21);
        case 2:
            return 14 + choices.below(37);
        default:
            return 40 + choices.below(201);
    }
}

// The code points that the common characters lower to: what phrases are written in.
CodePoints phrase_alphabet(const Alphabet& alphabet) {
    CodePoints cps = lowered(code_points(alphabet.common)).copy;
    std::sort(cps.begin(), cps.end());
    cps.erase(std::unique(cps.begin(), cps.end()), cps.end());
    return cps;
}

CodePoints some_of(Choices& choices, const CodePoints& alphabet, std::uint32_t most) {
    CodePoints cps(1 + choices.below(most));
    for (CodePoint& c : cps) {
        c = alphabet[choices.below(static_cast<std::uint32_t>(alphabet.size()))];
    }
    return cps;
}

CodePoints make_form(Choices& choices, const Case& c, const CodePoints& alphabet) {
    const std::vector<PhraseSpec>& earlier = c.phrases;
    auto an_earlier = [&]() -> const CodePoints& {
        return earlier[choices.below(static_cast<std::uint32_t>(earlier.size()))].form;
    };
    const std::uint32_t how = choices.below(8);
    if (how >= 4 && !earlier.empty()) {
        CodePoints form = an_earlier();
        if (how == 4) {  // a longer phrase that begins with an earlier one
            const CodePoints more = some_of(choices, alphabet, 3);
            form.insert(form.end(), more.begin(), more.end());
        } else if (how == 5) {  // a prefix of an earlier one
            form.resize(1 + choices.below(static_cast<std::uint32_t>(form.size())));
        } else if (how == 7) {  // two earlier ones as words of one phrase
            form.push_back(' ');
            const CodePoints& second = an_earlier();
            form.insert(form.end(), second.begin(), second.end());
        }  // how == 6: the same form again
        return form;
    }
    if (how == 3 || c.copy.empty()) {
        return some_of(choices, alphabet, 6);
    }
    const auto from = choices.below(static_cast<std::uint32_t>(c.copy.size()));
    const auto length =
        1 + choices.below(std::min<std::uint32_t>(10, static_cast<std::uint32_t>(c.copy.size()) - from));
    return CodePoints(c.copy.begin() + from, c.copy.begin() + from + length);
}

// Mostly up to a dozen, now and then none, and in one case of sixteen a few hundred, so that
// the trie sorts large groups of phrases at one node, and forms given by many phrases.
std::uint32_t phrase_count(Choices& choices) {
    if (choices.below(16) == 15) {
        return 64 + choices.below(320);
    }
    return choices.one_in(6) ? choices.below(3) : 1 + choices.below(12);
}

}  // namespace

Case make_case(Choices& choices) {
    static constexpr int kUnits[] = {1, 2, 4};
    const int text_unit = kUnits[choices.below(3)];
    const int copy_unit = kUnits[choices.below(3)];
    const bool ascii = choices.below(3) != 0;
    const bool mapped = choices.one_in(4);

    const Alphabet& alphabet = pick_alphabet(choices);
    CodePoints text(static_cast<size_t>(text_length(choices)));
    for (CodePoint& cp : text) {
        cp = pick(choices, choices.one_in(8) ? alphabet.rare : alphabet.common);
    }
    Case c = lowered(std::move(text));
    // str.lower makes a capital sigma a final one by its neighbours.
    for (size_t k = 0; k < c.text.size(); ++k) {
        if (c.text[k] == 0x3a3 && choices.one_in(3)) {
            c.copy[static_cast<size_t>(c.offsets[k])] = 0x3c2;
        }
    }

    const CodePoints letters = phrase_alphabet(alphabet);
    const std::uint32_t phrases = phrase_count(choices);
    for (std::uint32_t k = 0; k < phrases; ++k) {
        PhraseSpec p{make_form(choices, c, letters), static_cast<Entry>(choices.below(6)),
                     choices.one_in(2) ? SameForm::Replaces : SameForm::KeepsFirst, {}};
        if (is_ascii(p.form) && choices.one_in(2)) {
            for (const CodePoint cp : p.form) {
                const bool upper = cp >= 'a' && cp <= 'z' && choices.one_in(2);
                p.ascii_spelling.push_back(static_cast<std::uint8_t>(upper ? cp - 'a' + 'A' : cp));
            }
        }
        c.phrases.push_back(std::move(p));
    }

    c.text_unit = text_unit;
    c.copy_unit = copy_unit;
    c.ascii = ascii;
    c.mapped = mapped;
    c.lowers_as_read = choices.one_in(2);
    make_readable(c);
    return c;
}

}  // namespace dictation_text::engine_check
