/*
 * Walks the mapping once, turning each key into a phrase and each symbol into a view that a scan's
 * result is assembled from. Phrases and views can point into the strs themselves, so each entry
 * holds references to both.
 */
#include "text/replacement_table.hpp"

#include "common/dict_items.hpp"
#include "common/errors.hpp"
#include "strings/phrase_forms.hpp"
#include "strings/str_units.hpp"

namespace dictation_text {

ReplacementTable::~ReplacementTable() = default;

int ReplacementTable::build(PyObject* word_to_symbol) {
    const auto size = static_cast<size_t>(PyDict_GET_SIZE(word_to_symbol));
    phrase_list.reserve(size);
    held.reserve(size);
    scan::CodePointBuffer form;
    return for_each_item(word_to_symbol, [&](PyObject* key, PyObject* symbol) {
        // Checked before the key is normalised, so a wrong symbol fails the build even under a key
        // whose form is empty.
        if (symbol != Py_None && !PyUnicode_CheckExact(symbol)) {
            return raise_expected("str", symbol);
        }
        // Among keys that normalise alike the last one wins.
        const auto entry = static_cast<scan::Entry>(held.size());
        const bool exact = PyUnicode_CheckExact(key);
        exact_keys = exact_keys && exact;
        const int added =
            exact ? add_str_phrase(phrase_list, key, entry, scan::SameForm::Replaces, form)
                  : add_key_phrase_by_its_methods(phrase_list, key, entry, scan::SameForm::Replaces,
                                                  form);
        // A key with an empty form takes no entry number: "a", " ", "b" leave "a" as 0 and "b" as
        // 1.
        if (added > 0) {
            // A None symbol is accepted here and raises only when its phrase matches.
            const SymbolView view =
                symbol == Py_None
                    ? SymbolView{{nullptr, 0, 1}, 0, true}
                    : SymbolView{units_of(symbol), PyUnicode_MAX_CHAR_VALUE(symbol), false};
            held.push_back(Held{Ref::borrow(symbol), Ref::borrow(key), view});
        }
        return added;
    });
}

}  // namespace dictation_text
