/*
 * Turns the command list and the symbol mapping into one phrase list and an array of action
 * entries, in which a phrase's entry number is its index. build adds the commands first and the
 * symbol words after them, and that order decides who gets a form both claim. Input of a wrong
 * type raises a Python exception and ends the build with -1, leaving what was added so far in
 * place.
 */
#include "actions/action_table.hpp"

#include "common/constants.hpp"
#include "common/dict_items.hpp"
#include "common/errors.hpp"
#include "strings/phrase_forms.hpp"

namespace dictation_text {

namespace {

constexpr Py_ssize_t kEntryItems = 3;  // config key, action name, phrase list

int raise_unpack_count(Py_ssize_t found) {
    if (found > kEntryItems) {
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", kEntryItems);
    } else {
        // One item found gives "need more than 1 value to unpack", two give "need more than 2
        // values to unpack".
        PyErr_Format(PyExc_ValueError, "need more than %zd value%.1s to unpack", found,
                     found == 1 ? "" : "s");
    }
    return -1;
}

// config_key, action, phrases = command_entry
int unpack_command_entry(PyObject* command_entry, Ref (&items)[kEntryItems]) {
    // Exact tuples and lists are read by index, with no iterator, so no Python code runs here.
    if (PyTuple_CheckExact(command_entry) || PyList_CheckExact(command_entry)) {
        const Py_ssize_t size = PySequence_Fast_GET_SIZE(command_entry);
        if (size != kEntryItems) {
            return raise_unpack_count(size);
        }
        for (Py_ssize_t k = 0; k < kEntryItems; ++k) {
            items[k] = Ref::borrow(PySequence_Fast_GET_ITEM(command_entry, k));
        }
        return 0;
    }
    Ref iterator = Ref::steal(PyObject_GetIter(command_entry));
    if (!iterator) {
        return -1;
    }
    for (Py_ssize_t k = 0; k < kEntryItems; ++k) {
        items[k] = Ref::steal(PyIter_Next(iterator.get()));
        // PyIter_Next returns null both at the end and on an error, and only PyErr_Occurred tells
        // them apart. An end at k means that k items were found.
        if (!items[k]) {
            return PyErr_Occurred() ? -1 : raise_unpack_count(k);
        }
    }
    // Asks for a fourth item just to reject longer input. The rest isn't read, so an endless
    // iterator fails here as well.
    Ref extra = Ref::steal(PyIter_Next(iterator.get()));
    if (extra) {
        return raise_unpack_count(kEntryItems + 1);
    }
    return PyErr_Occurred() ? -1 : 0;
}

int raise_not_iterable(PyObject* obj) {
    PyErr_Format(PyExc_TypeError, "'%.200s' object is not iterable", Py_TYPE(obj)->tp_name);
    return -1;
}

// Subclasses of str are refused. None passes here, but as a phrase it is turned down later by
// add_phrase.
bool is_str_or_none(PyObject* obj) {
    return obj == Py_None || PyUnicode_CheckExact(obj);
}

}  // namespace

int ActionTable::add_phrase(PyObject* phrase, ActionEntry entry, scan::SameForm same_form) {
    if (phrase == Py_None) {
        raise_lower_of_non_str(phrase);
        return -1;
    }
    // The entry holds `phrase`, so the list may read its code points in place.
    const int added = add_str_phrase(phrases_, phrase, static_cast<scan::Entry>(entries_.size()),
                                     same_form, form_);
    // The phrase was numbered with the size before this push, so an entry is stored only when the
    // phrase was added. With 4 entries the next phrase gets number 4; if it isn't added, the one
    // after it gets 4 again. Such a skip still counts as success.
    if (added > 0) {
        entries_.push_back(std::move(entry));
    }
    return added < 0 ? -1 : 0;
}

int ActionTable::add_command_entry(PyObject* command_entry, bool for_reuse) {
    // One entry of another type clears the flag for the whole table, and later entries can't set
    // it again.
    reusable_ = reusable_ && (PyTuple_CheckExact(command_entry) || PyList_CheckExact(command_entry));
    Ref items[kEntryItems];
    if (unpack_command_entry(command_entry, items) < 0) {
        return -1;
    }
    Ref& config_key = items[0];
    Ref& action = items[1];
    Ref& phrase_list = items[2];
    if (!is_str_or_none(config_key.get())) {
        return raise_expected("str", config_key.get());
    }
    if (!is_str_or_none(action.get())) {
        return raise_expected("str", action.get());
    }
    // None is handled before the list check so that it raises the error of iterating over None,
    // not the one for a wrong type.
    if (phrase_list.get() == Py_None) {
        return raise_not_iterable(phrase_list.get());
    }
    if (!PyList_CheckExact(phrase_list.get())) {
        return raise_expected("list", phrase_list.get());
    }
    if (for_reuse && reusable_) {
        commands_.record_entry(command_entry, phrase_list.get());
    }
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(phrase_list.get()); ++k) {
        Ref phrase = Ref::borrow(PyList_GET_ITEM(phrase_list.get(), k));
        if (!is_str_or_none(phrase.get())) {
            return raise_expected("str", phrase.get());
        }
        // Among command phrases of one form the last wins.
        if (add_phrase(phrase.get(), ActionEntry::command(action, phrase, config_key),
                       scan::SameForm::Replaces) < 0) {
            return -1;
        }
    }
    return 0;
}

// None raises the error that calling None.items() would.
int ActionTable::add_symbol_words(PyObject* word_to_symbol) {
    if (word_to_symbol == Py_None) {
        PyErr_Format(PyExc_AttributeError, "'NoneType' object has no attribute '%.30s'", "items");
        return -1;
    }
    return for_each_item(word_to_symbol, [&](PyObject* key, PyObject* value) {
        if (!is_str_or_none(key)) {
            return raise_expected("str", key);
        }
        if (!is_str_or_none(value)) {
            return raise_expected("str", value);
        }
        // A symbol word takes only a free form: the first word wins, and commands come first.
        return add_phrase(key, ActionEntry::symbol(Ref::borrow(value), Ref::borrow(key)),
                          scan::SameForm::KeepsFirst);
    });
}

// command_configs must be None or a list, since its size is read below without a check.
// word_to_symbol may be another kind of mapping, which then adds nothing to the room reserved.
int ActionTable::build(PyObject* command_configs, PyObject* word_to_symbol, bool for_reuse) {
    if (command_configs == Py_None) {
        return raise_not_iterable(command_configs);
    }
    if (for_reuse) {
        commands_.record_list(command_configs);
    }
    // Room for about two phrases per command entry and every symbol word.
    const auto expected =
        static_cast<size_t>(PyList_GET_SIZE(command_configs)) * 2 +
        (PyDict_Check(word_to_symbol) ? static_cast<size_t>(PyDict_GET_SIZE(word_to_symbol)) : 0);
    entries_.reserve(expected);
    phrases_.reserve(expected);
    // As a for loop over the list: its length is read afresh at every step, since a command
    // entry that is an iterator can run code that changes the list.
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(command_configs); ++k) {
        // Holds the entry while it is unpacked, since its own iterator may remove it from the
        // list.
        Ref command_entry = Ref::borrow(PyList_GET_ITEM(command_configs, k));
        if (add_command_entry(command_entry.get(), for_reuse) < 0) {
            return -1;
        }
    }
    // Has to come last: KeepsFirst lets a symbol word have only a form that no command took.
    return add_symbol_words(word_to_symbol);
}

}  // namespace dictation_text
