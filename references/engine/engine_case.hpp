// One scan as the engine's tests and its fuzz target pose it: a text, its lower-cased copy and
// the map between their positions, the phrases, and how the text is handed to the engine.
// The plain reference matcher says what the scan must find; every scan path of the engine
// must find exactly that.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scan/code_points.hpp"
#include "scan/entries.hpp"
#include "scan/phrase_list.hpp"
#include "scan/scan_path.hpp"
#include "scan/subject.hpp"

namespace dictation_text::engine_check {

using scan::CodePoint;
using scan::Entry;
using scan::Position;
using scan::SameForm;
using scan::ScanPath;
using CodePoints = std::vector<CodePoint>;

struct PhraseSpec {
    CodePoints form;  // the normalised form, not empty
    Entry entry;      // >= 0
    SameForm same_form;
    // When not empty, the phrase is given as this ASCII text, which folds to `form`
    // (PhraseList::add_ascii); else as its code points.
    std::vector<std::uint8_t> ascii_spelling;
};

struct Case {
    CodePoints text;
    CodePoints copy;                // the lower-cased copy
    std::vector<Position> offsets;  // text[k] lowers to copy[offsets[k] .. offsets[k + 1])
    std::vector<PhraseSpec> phrases;

    // How the engine reads it. Units of 1, 2 or 4 bytes: never narrower than the code points
    // need, wider ones allowed.
    int text_unit = 1;
    int copy_unit = 1;
    // ASCII text whose copy is its A-Z folded: read as its own copy, in blocks of bytes
    // (Subject::ascii).
    bool ascii = false;
    bool mapped = false;  // the engine gets the offsets; always when the lengths differ
    // A text whose copy is its simple lower case, code point by code point, read as its own
    // copy and lowered as read (Subject::lowered_as_read): no copy is handed over.
    bool lowers_as_read = false;
    // The text and its copy lie right behind a word character in memory, which is none of
    // theirs: the scan reads nothing before them.
    bool behind_word = false;
};

// The case of `text`, its copy lower-cased code point by code point (simple lower case, and
// U+0130 to U+0069 U+0307 as str.lower makes it), read in the narrowest units, not as ASCII.
Case lowered(CodePoints text);
CodePoints code_points(std::u32string_view s);
bool is_ascii(const CodePoints& cps);
int narrowest_unit(const CodePoints& cps);
// Corrects the reading of `c` to one the engine accepts (units wide enough, read as ASCII only
// ASCII text, in bytes and without offsets; offsets whenever the lengths differ).
void make_readable(Case& c);

struct Match {
    Position start;
    Position end;
    Entry entry;
    bool operator==(const Match&) const = default;
};
using Matches = std::vector<Match>;
std::ostream& operator<<(std::ostream& out, const Matches& matches);

// What the scan must find, by the plain algorithm: each form keeps an entry by the SameForm
// rule, in list order; then at each position from left to right where a match may start,
// the forms are tried longest first against the copy, and the first whose end maps back to
// a text position that a match may end at wins; the scan resumes at its end.
Matches reference_matches(const Case& c);

// The code points of a text in units of 1, 2 or 4 bytes, as a str stores them; with
// `behind_word`, right behind one more unit that holds a word character.
class Stored {
public:
    // `unit` holds every code point of `cps`.
    Stored(const CodePoints& cps, int unit, bool behind_word = false);
    scan::Units units() const;
    const std::uint8_t* bytes() const { return bytes_.data() + lead_; }

private:
    Position size_;
    int unit_;
    size_t lead_;  // the units before the text's
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint16_t> halves_;
    std::vector<std::uint32_t> words_;
};

// The case as the engine takes it: the subject and the phrase list. Reads the case, which
// must outlive it.
class EngineInput {
public:
    explicit EngineInput(const Case& c);
    EngineInput(const EngineInput&) = delete;
    EngineInput& operator=(const EngineInput&) = delete;
    const scan::Subject& subject() const { return subject_; }
    const scan::PhraseList& phrases() const { return phrases_; }

private:
    Stored text_;
    Stored copy_;
    scan::Subject subject_;
    // The ASCII phrases' text, which the list reads in place, each of its exact length.
    std::vector<std::unique_ptr<std::uint8_t[]>> spellings_;
    scan::PhraseList phrases_;
};

// What PhraseIndex finds along `path`.
Matches engine_matches(const Case& c, ScanPath path);

std::string path_name(ScanPath path);

// The case, each scan path's matches and the reference's, when some path differs from it.
std::optional<std::string> first_difference(const Case& c);

// The case in readable form.
std::string describe(const Case& c);

}  // namespace dictation_text::engine_check
