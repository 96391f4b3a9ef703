#include "text/replacement_table.hpp"

#include "common/constants.hpp"
#include "common/dict_items.hpp"
#include "common/errors.hpp"
#include "scan/normalised.hpp"

namespace dictation_text {

namespace {

// key.lower().strip() into `out`, through the key's own methods: the key is not an exact str.
// 1 when the form is not empty, 0 when it is (a None result counts as empty), -1 on error.
int normalise_other_key(PyObject* key, CodePointBuffer& out) {
    Ref lowered = Ref::steal(PyObject_CallMethodNoArgs(key, constants.lower));
    if (!lowered) {
        return -1;
    }
    Ref stripped = Ref::steal(PyObject_CallMethodNoArgs(lowered.get(), constants.strip));
    if (!stripped) {
        return -1;
    }
    if (stripped.get() == Py_None) {
        return 0;
    }
    if (!PyUnicode_CheckExact(stripped.get())) {
        return raise_expected("str", stripped.get());
    }
    assign_code_points(stripped.get(), out);
    return out.empty() ? 0 : 1;
}

}  // namespace

int ReplacementTable::build(PyObject* word_to_symbol) {
    const auto size = static_cast<size_t>(PyDict_GET_SIZE(word_to_symbol));
    phrases.reserve(size);
    symbols.reserve(size);
    keys.reserve(size);
    CodePointBuffer form;
    DictItems items(word_to_symbol);
    Ref key;
    Ref symbol;
    for (;;) {
        const int more = items.next(key, symbol);
        if (more <= 0) {
            return more;
        }
        if (symbol.get() != Py_None && !PyUnicode_CheckExact(symbol.get())) {
            return raise_expected("str", symbol.get());
        }
        // Every phrase replaces: among keys that normalise alike the last one wins.
        const auto entry = static_cast<std::int32_t>(symbols.size());
        int added;
        if (PyUnicode_CheckExact(key.get())) {
            added = phrases.add_str(key.get(), entry, true, form);
        } else {
            added = normalise_other_key(key.get(), form);
            if (added > 0) {
                phrases.add(form, entry, true);
            }
        }
        if (added < 0) {
            return -1;
        }
        if (added > 0) {
            symbols.push_back(symbol);
            keys.push_back(key);
        }
    }
}

}  // namespace dictation_text
