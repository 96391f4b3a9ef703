#include "text/do_replacements.hpp"

#include <algorithm>
#include <vector>

#include "common/small_vector.hpp"
#include "common/traceback.hpp"
#include "reuse/table_for_call.hpp"
#include "strings/lowered_text.hpp"
#include "strings/phrase_scan.hpp"
#include "strings/str_units.hpp"
#include "text/replacement_table.hpp"

namespace dictation_text {

namespace {

constexpr const char* kTracebackName = "dictation_text._do_replacements";
// The lines of its traceback entries, one per step that can fail.
enum Line : int { kTableLine = 2, kLoweredCopyLine = 4, kScanLine = 5, kResultLine = 6 };
static_assert(lines_ascend({kTableLine, kLoweredCopyLine, kScanLine, kResultLine}));

struct Replacement {
    Py_ssize_t start;
    Py_ssize_t end;
    scan::Entry entry;
};

// Collects the matches of the scan. The text is conceptually split into pieces, one per
// unmatched code point and one per match, that are joined; a None symbol fails that join.
class ReplacementSink {
public:
    ReplacementSink(const ReplacementTable& table, Py_ssize_t text_length) : table_(table) {
        // Room for a match every 16 code points at first, up to a point.
        matches_.reserve(static_cast<size_t>(std::min<Py_ssize_t>(text_length / 16, 1 << 16)));
    }

    int on_match(Py_ssize_t start, Py_ssize_t end, scan::Entry entry) {
        if (symbol(entry).none) {
            const Py_ssize_t piece =
                start - matched_length_ + static_cast<Py_ssize_t>(matches_.size());
            PyErr_Format(PyExc_TypeError, "sequence item %zd: expected str instance, %.80s found",
                         piece, Py_TYPE(Py_None)->tp_name);
            return -1;
        }
        matched_length_ += end - start;
        matches_.push_back(Replacement{start, end, entry});
        return 0;
    }

    // The text with every match replaced: one new string of the exact size and kind.
    PyObject* result(PyObject* text) const {
        const Py_ssize_t n = PyUnicode_GET_LENGTH(text);
        Py_ssize_t length = n - matched_length_;
        Py_UCS4 max_char = unmatched_max_char(text);
        for (const Replacement& r : matches_) {
            const ReplacementTable::SymbolView& s = symbol(r.entry);
            length += s.units.size;
            max_char = std::max(max_char, s.max_char);
        }
        PyObject* out = PyUnicode_New(length, max_char);
        if (out == nullptr) {
            return nullptr;
        }
        scan::visit(units_of(text), [&](const auto& chars) {
            switch (PyUnicode_KIND(out)) {
                case PyUnicode_1BYTE_KIND:
                    assemble(PyUnicode_1BYTE_DATA(out), chars);
                    break;
                case PyUnicode_2BYTE_KIND:
                    assemble(PyUnicode_2BYTE_DATA(out), chars);
                    break;
                default:
                    assemble(PyUnicode_4BYTE_DATA(out), chars);
                    break;
            }
        });
        return out;
    }

private:
    // Writes the result at `out`: the text between the matches, and each match's symbol.
    template <class Out, class Chars>
    void assemble(Out* out, const Chars& chars) const {
        Py_ssize_t from = 0;
        for (const Replacement& r : matches_) {
            out = put_units(out, chars.data + from, r.start - from);
            scan::visit(symbol(r.entry).units,
                        [&](const auto& s) { out = put_units(out, s.data, s.size); });
            from = r.end;
        }
        put_units(out, chars.data + from, chars.size - from);
    }

    // The largest code point of the text outside the matches, which decides, with the
    // symbols, the kind of the result.
    Py_UCS4 unmatched_max_char(PyObject* text) const {
        if (PyUnicode_IS_ASCII(text)) {
            return 0x7f;
        }
        if (matches_.empty()) {
            return PyUnicode_MAX_CHAR_VALUE(text);
        }
        return scan::visit(units_of(text), [&](const auto& chars) {
            Py_UCS4 max_char = 0;
            Py_ssize_t from = 0;
            auto scan = [&](Py_ssize_t begin, Py_ssize_t end) {
                for (Py_ssize_t i = begin; i < end; ++i) {
                    max_char = std::max<Py_UCS4>(max_char, chars[i]);
                }
            };
            for (const Replacement& r : matches_) {
                scan(from, r.start);
                from = r.end;
            }
            scan(from, chars.size);
            return max_char;
        });
    }

    const ReplacementTable::SymbolView& symbol(scan::Entry entry) const {
        return table_.held[static_cast<size_t>(entry)].view;
    }

    const ReplacementTable& table_;
    SmallVector<Replacement, 32> matches_;
    Py_ssize_t matched_length_ = 0;
};

}  // namespace

PyObject* do_replacements(PyObject* text, PyObject* word_to_symbol) {
    if (word_to_symbol == Py_None || PyDict_GET_SIZE(word_to_symbol) == 0 || text == Py_None ||
        PyUnicode_GET_LENGTH(text) == 0) {
        return Py_NewRef(text);
    }
    // A mapping's table depends on the dict alone, which the cache watches.
    TableForCall<ReplacementTable> table;
    if (!table.find(word_to_symbol, nullptr, true, [](const ReplacementTable&) { return true; })) {
        if (table.to_build().build(word_to_symbol) < 0) {
            add_traceback_entry(kTracebackName, kTableLine);
            return nullptr;
        }
        table.built();
    }
    LoweredText lowered;
    if (lowered.init(text) < 0) {
        add_traceback_entry(kTracebackName, kLoweredCopyLine);
        return nullptr;
    }
    ReplacementSink sink(table.table(), PyUnicode_GET_LENGTH(text));
    if (scan_phrases(lowered, table.table().phrases(), table.trie(), sink) < 0) {
        add_traceback_entry(kTracebackName, kScanLine);
        return nullptr;
    }
    PyObject* result = sink.result(text);
    if (result == nullptr) {
        add_traceback_entry(kTracebackName, kResultLine);
    }
    return result;
}

}  // namespace dictation_text
