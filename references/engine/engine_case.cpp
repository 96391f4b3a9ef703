/*
 * Checks the engine's scan of one case against a plain matcher and describes the first scan path
 * that disagrees. A case starts in lowered, which derives the copy and offsets, and make_readable
 * then settles how the engine may read it. EngineInput stores the text and copy in exact units and
 * points the subject at them, and engine_matches builds an index over that and collects what it
 * finds. first_difference compares each path's matches with those of reference_matches, which
 * works straight from the case's code points and never sees the stored units.
 */
#include <Python.h>

#include "engine_case.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <type_traits>

#include "scan/char_database.hpp"
#include "scan/phrase_index.hpp"

namespace dictation_text::engine_check {

namespace {

constexpr CodePoint kCapitalIWithDot = 0x130;
constexpr CodePoint kCombiningDotAbove = 0x307;

// Keeps matches in the order the scan reports them. That order counts, because first_difference
// compares whole vectors.
struct Collect {
    Matches found;
    int on_match(Position start, Position end, Entry entry) {
        found.push_back(Match{start, end, entry});
        return 0;
    }
};

// str.isalnum asked of the interpreter itself, not of the engine's own table.
bool is_alnum(CodePoint c) {
    // An answer independent of the engine's table lets an error in that table show up as a
    // difference in matches.
    return Py_UNICODE_ISALNUM(static_cast<Py_UCS4>(c));
}

void write_code_points(std::ostream& out, const CodePoints& cps) {
    out << '"';
    for (const CodePoint c : cps) {
        // Quotes and backslashes are escaped too, so a quote in the text can't be taken for its
        // end.
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out << static_cast<char>(c);
        } else {
            out << "\\u{" << std::hex << c << std::dec << '}';
        }
    }
    out << '"';
}

}  // namespace

std::string path_name(ScanPath path) {
    switch (path) {
        case ScanPath::Spans:
            return "Spans";
        case ScanPath::Trie:
            return "Trie";
        default:
            return "ByCost";
    }
}

CodePoints code_points(std::u32string_view s) {
    return CodePoints(s.begin(), s.end());
}

bool is_ascii(const CodePoints& cps) {
    return std::all_of(cps.begin(), cps.end(), [](CodePoint c) { return c < 0x80; });
}

// The top code point decides: U+00FF still fits 1 byte, U+0100 needs 2 and U+10000 needs 4. An
// empty text gives 1.
int narrowest_unit(const CodePoints& cps) {
    const CodePoint top = cps.empty() ? 0 : *std::max_element(cps.begin(), cps.end());
    return top < 0x100 ? 1 : top < 0x10000 ? 2 : 4;
}

// For U+0130 followed by 'a', the copy is 'i', U+0307, 'a' and the offsets are 0, 2, 3.
Case lowered(CodePoints text) {
    Case c;
    c.text = std::move(text);
    for (const CodePoint cp : c.text) {
        c.offsets.push_back(static_cast<Position>(c.copy.size()));
        if (cp == kCapitalIWithDot) {
            c.copy.push_back('i');
            c.copy.push_back(kCombiningDotAbove);
        } else {
            c.copy.push_back(scan::simple_lower(cp));
        }
    }
    // One offset more than there are code points, so that the end of the copy maps back to the end
    // of the text.
    c.offsets.push_back(static_cast<Position>(c.copy.size()));
    make_readable(c);
    return c;
}

namespace {

// The result has the text's length, so a copy in which U+0130 became two code points can't equal
// it.
CodePoints simply_lowered(const CodePoints& text) {
    CodePoints out(text.size());
    std::transform(text.begin(), text.end(), out.begin(),
                   [](scan::CodePoint c) { return scan::simple_lower(c); });
    return out;
}

CodePoints folded(const CodePoints& text) {
    CodePoints out(text.size());
    std::transform(text.begin(), text.end(), out.begin(),
                   [](scan::CodePoint c) { return scan::fold_ascii(c); });
    return out;
}

}  // namespace

// Must run again after a change to the text, the copy or the reading, as make_case does once it
// has set final sigmas. The order matters: the ASCII reading is settled first because it excludes
// lowers_as_read, and both are settled before the units and offsets that depend on them.
void make_readable(Case& c) {
    c.text_unit = std::max(c.text_unit, narrowest_unit(c.text));
    c.copy_unit = std::max(c.copy_unit, narrowest_unit(c.copy));
    c.ascii = c.ascii && is_ascii(c.text) && c.copy == folded(c.text);
    // A copy with U+03C2 for a capital sigma fails here, since the simple lower case is U+03C3.
    // That case falls back to a separate copy.
    c.lowers_as_read = c.lowers_as_read && !c.ascii && c.copy == simply_lowered(c.text);
    if (c.ascii || c.lowers_as_read) {
        c.copy_unit = c.text_unit = c.ascii ? 1 : c.text_unit;
        c.mapped = false;
    }
    // Can't turn the offsets back on for the two readings above, whose copies are as long as their
    // texts.
    c.mapped = c.mapped || c.copy.size() != c.text.size();
}

std::ostream& operator<<(std::ostream& out, const Matches& matches) {
    out << '[';
    for (const Match& m : matches) {
        out << " (" << m.start << ", " << m.end << ", " << m.entry << ')';
    }
    return out << " ]";
}

Matches reference_matches(const Case& c) {
    std::map<CodePoints, Entry> entry_of;
    for (const PhraseSpec& p : c.phrases) {
        // emplace leaves an existing entry alone, which is the KeepsFirst rule. One form given as
        // 3, then 5 with Replaces, then 7 with KeepsFirst ends with 5.
        const auto [at, added] = entry_of.emplace(p.form, p.entry);
        if (!added && p.same_form == SameForm::Replaces) {
            at->second = p.entry;
        }
    }
    std::vector<std::pair<CodePoints, Entry>> forms(entry_of.begin(), entry_of.end());
    // The order among forms of equal length doesn't matter: they are distinct, so at most one of
    // them equals the copy at a given position.
    std::stable_sort(forms.begin(), forms.end(), [](const auto& a, const auto& b) {
        return a.first.size() > b.first.size();
    });

    const auto n = static_cast<Position>(c.text.size());
    const auto copy_size = static_cast<Position>(c.copy.size());
    auto word_at = [&](Position k) { return is_alnum(c.text[static_cast<size_t>(k)]); };
    // Gives -1 when a copy position lies inside one character's expansion. With U+0130 as the text
    // the offsets are 0 and 2, so the phrase "i", which ends at 1, can't match half of it.
    auto text_position = [&](Position at) -> Position {
        const auto found = std::find(c.offsets.begin(), c.offsets.end(), at);
        return found == c.offsets.end() ? -1 : found - c.offsets.begin();
    };
    auto match_at = [&](Position i) -> std::optional<Match> {
        if (i > 0 && word_at(i - 1)) {
            return std::nullopt;
        }
        const Position from = c.offsets[static_cast<size_t>(i)];
        for (const auto& [form, entry] : forms) {
            const auto length = static_cast<Position>(form.size());
            // The length is checked first because std::equal would otherwise read past the end of
            // the copy.
            if (from + length > copy_size ||
                !std::equal(form.begin(), form.end(), c.copy.begin() + from)) {
                continue;
            }
            const Position end = text_position(from + length);
            // A form that ends badly only gives way to shorter ones. In "a bc" the phrase "a b"
            // ends before the word character 'c', so "a" still matches from 0 to 1.
            if (end < 0 || (end < n && word_at(end))) {
                continue;
            }
            return Match{i, end, entry};
        }
        return std::nullopt;
    };

    Matches found;
    for (Position i = 0; i < n;) {
        if (const auto m = match_at(i)) {
            found.push_back(*m);
            // Forms aren't empty, so the end lies beyond i and the loop advances.
            i = m->end;
        } else {
            ++i;
        }
    }
    return found;
}

Stored::Stored(const CodePoints& cps, int unit, bool behind_word)
    : size_(static_cast<Position>(cps.size())), unit_(unit), lead_(behind_word ? 1 : 0) {
    // Exactly as many units as code points (and the one before them), so that the sanitizers
    // see a read past the end.
    auto fill = [&](auto& units) {
        using Unit = std::remove_reference_t<decltype(units[0])>;
        // Every unit starts as 'x' and the code points overwrite all but the leading one, which
        // thus remains the word character before the text.
        units.assign(lead_ + cps.size(), static_cast<Unit>('x'));
        std::transform(cps.begin(), cps.end(), units.begin() + static_cast<std::ptrdiff_t>(lead_),
                       [](CodePoint c) { return static_cast<Unit>(c); });
    };
    // Only the vector of the chosen width is filled, so bytes() is meaningful only for unit 1.
    if (unit == 1) {
        fill(bytes_);
    } else if (unit == 2) {
        fill(halves_);
    } else {
        fill(words_);
    }
}

// Points into this object's own vector, past the leading unit and without counting it, so the
// result must not outlive the object.
scan::Units Stored::units() const {
    switch (unit_) {
        case 1:
            return {bytes_.data() + lead_, size_, 1};
        case 2:
            return {halves_.data() + lead_, size_, 2};
        default:
            return {words_.data() + lead_, size_, 4};
    }
}

// The subject points into text_ and copy_, so they must stay declared before it. The ASCII reading
// takes bytes(), which relies on make_readable having set the text unit to 1.
EngineInput::EngineInput(const Case& c)
    : text_(c.text, c.text_unit, c.behind_word),
      copy_(c.copy, c.copy_unit, c.behind_word),
      subject_(c.ascii ? scan::Subject::ascii(text_.bytes(), static_cast<Position>(c.text.size()))
               : c.lowers_as_read
                   ? scan::Subject::lowered_as_read(text_.units())
                   : scan::Subject::with_copy(text_.units(), copy_.units(),
                                              c.mapped ? c.offsets.data() : nullptr)) {
    for (const PhraseSpec& p : c.phrases) {
        if (p.ascii_spelling.empty()) {
            phrases_.add(p.form, p.entry, p.same_form);
        } else {
            const std::vector<std::uint8_t>& spelling = p.ascii_spelling;
            // A separate array for each spelling keeps its address when spellings_ grows, so the
            // pointers given to the list stay valid.
            spellings_.push_back(std::make_unique<std::uint8_t[]>(spelling.size()));
            std::copy(spelling.begin(), spelling.end(), spellings_.back().get());
            phrases_.add_ascii(spellings_.back().get(), spelling.size(), p.entry, p.same_form);
        }
    }
}

Matches engine_matches(const Case& c, ScanPath path) {
    const EngineInput input(c);
    scan::PhraseIndex index;
    index.build(input.subject(), input.phrases(), path);
    Collect sink;
    index.scan(input.subject(), sink);
    return sink.found;
}

// The reference is computed once, and the report stops at the first path that differs.
std::optional<std::string> first_difference(const Case& c) {
    const Matches want = reference_matches(c);
    for (const ScanPath path : {ScanPath::Spans, ScanPath::Trie, ScanPath::ByCost}) {
        const Matches got = engine_matches(c, path);
        if (got != want) {
            std::ostringstream out;
            out << describe(c) << "reference:   " << want << "\n"
                << "path " << path_name(path) << ": " << got << "\n";
            return out.str();
        }
    }
    return std::nullopt;
}

std::string describe(const Case& c) {
    std::ostringstream out;
    out << "text:    ";
    write_code_points(out, c.text);
    out << "\ncopy:    ";
    write_code_points(out, c.copy);
    out << "\nread as: "
        << (c.ascii ? "ASCII bytes" : c.lowers_as_read ? "code points lowered as read" : "code points")
        << ", units "
        << c.text_unit << " and " << c.copy_unit << ", "
        << (c.mapped ? "with offsets" : "positions coincide")
        << (c.behind_word ? ", behind a word character in memory" : "") << "\nphrases:\n";
    for (const PhraseSpec& p : c.phrases) {
        out << "  ";
        write_code_points(out, p.form);
        out << " -> " << p.entry
            << (p.same_form == SameForm::Replaces ? " Replaces" : " KeepsFirst");
        if (!p.ascii_spelling.empty()) {
            out << " as ASCII ";
            write_code_points(out, CodePoints(p.ascii_spelling.begin(), p.ascii_spelling.end()));
        }
        out << '\n';
    }
    return out.str();
}

}  // namespace dictation_text::engine_check
