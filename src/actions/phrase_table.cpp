/*
 * Turns the command list and the symbol dict into a lookup from normalised phrase to action.
 * build() adds the commands first and the symbol words second, and both go through slot_for(),
 * which normalises a phrase into the shared buffer form_ and finds its slot in phrases_. A slot
 * holds an index into entries_, where the action itself is kept. Commands overwrite an equal form
 * while symbol words leave a taken one alone, so this order is what gives commands precedence. A
 * failure sets a Python exception and travels up through build() as -1.
 */
#include "actions/phrase_table.hpp"

#include "common/constants.hpp"
#include "common/dict_items.hpp"
#include "common/errors.hpp"

namespace dictation_text {

namespace {

constexpr Py_ssize_t kEntryItems = 3;  // config key, action name, phrase list

// Words the error by the count: 4 items give "too many values to unpack (expected 3)", 1 gives
// "need more than 1 value to unpack" and 2 gives "need more than 2 values to unpack".
int raise_unpack_count(Py_ssize_t found) {
    if (found > kEntryItems) {
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", kEntryItems);
    } else {
        PyErr_Format(PyExc_ValueError, "need more than %zd value%.1s to unpack", found,
                     found == 1 ? "" : "s");
    }
    return -1;
}

// config_key, action, phrases = command_entry
int unpack_command_entry(PyObject* command_entry, Ref (&items)[kEntryItems]) {
    // Exact tuples and lists are read directly, which runs no Python code; a subclass may override
    // iteration, so it takes the iterator path below.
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
        if (!items[k]) {
            // A null from PyIter_Next is either an error or the end, so the exception state
            // decides; ending at k = 2 means that two items were found.
            return PyErr_Occurred() ? -1 : raise_unpack_count(k);
        }
    }
    // A fourth item is asked for only to reject longer iterables; anything after it is not
    // consumed.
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

// str.lower applied to something that is not a str.
void raise_lower_of_non_str(PyObject* obj) {
    PyErr_Format(PyExc_TypeError, "descriptor 'lower' for 'str' objects doesn't apply to a '%.100s' object",
                 Py_TYPE(obj)->tp_name);
}

bool is_str_or_none(PyObject* obj) { return obj == Py_None || PyUnicode_CheckExact(obj); }

}  // namespace

std::int32_t* PhraseTable::slot_for(PyObject* phrase) {
    if (phrase == Py_None) {
        raise_lower_of_non_str(phrase);
        return nullptr;
    }
    // Null has two meanings here: with an exception set it is a failure, without one the phrase
    // normalised to nothing and is skipped. Callers must check PyErr_Occurred() to tell them
    // apart.
    if (normalise_str(phrase, form_) < 0 || form_.empty()) {
        return nullptr;
    }
    return phrases_.entry_slot(form_.data(), form_.size());
}

int PhraseTable::add_command_entry(PyObject* command_entry) {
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
    if (phrase_list.get() == Py_None) {
        return raise_not_iterable(phrase_list.get());
    }
    if (!PyList_CheckExact(phrase_list.get())) {
        return raise_expected("list", phrase_list.get());
    }
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(phrase_list.get()); ++k) {
        Ref phrase = Ref::borrow(PyList_GET_ITEM(phrase_list.get(), k));
        if (!is_str_or_none(phrase.get())) {
            return raise_expected("str", phrase.get());
        }
        std::int32_t* slot = slot_for(phrase.get());
        if (slot == nullptr) {
            if (PyErr_Occurred()) {
                return -1;
            }
            continue;
        }
        ActionEntry entry = ActionEntry::command(action, phrase, config_key);
        // With 4 entries stored, a new form gets slot value 4 and becomes entries_[4]; a later
        // equal form replaces entries_[4] and leaves the slot as it is.
        if (*slot == PhraseIndex::kNoEntry) {
            *slot = static_cast<std::int32_t>(entries_.size());
            entries_.push_back(std::move(entry));
        } else {
            entries_[static_cast<size_t>(*slot)] = std::move(entry);  // the last phrase wins
        }
    }
    return 0;
}

int PhraseTable::add_symbol_words(PyObject* word_to_symbol) {
    if (word_to_symbol == Py_None) {
        PyErr_Format(PyExc_AttributeError, "'NoneType' object has no attribute '%.30s'", "items");
        return -1;
    }
    DictItems items(word_to_symbol);
    Ref key;
    Ref value;
    for (;;) {
        const int more = items.next(key, value);
        if (more <= 0) {
            return more;
        }
        if (!is_str_or_none(key.get())) {
            return raise_expected("str", key.get());
        }
        if (!is_str_or_none(value.get())) {
            return raise_expected("str", value.get());
        }
        std::int32_t* slot = slot_for(key.get());
        if (slot == nullptr) {
            if (PyErr_Occurred()) {
                return -1;
            }
            continue;
        }
        if (*slot == PhraseIndex::kNoEntry) {  // the first word wins; commands come first
            *slot = static_cast<std::int32_t>(entries_.size());
            entries_.push_back(ActionEntry::symbol(value, key));
        }
    }
}

int PhraseTable::build(PyObject* command_configs, PyObject* word_to_symbol, PyObject* text,
                       const LoweredText* lowered) {
    if (command_configs == Py_None) {
        return raise_not_iterable(command_configs);
    }
    // A size estimate, not a limit, counting two phrases per command: 3 commands and 10 symbol
    // words give 16.
    Py_ssize_t expected = PyList_GET_SIZE(command_configs) * 2;
    if (word_to_symbol != Py_None) {
        expected += PyDict_GET_SIZE(word_to_symbol);
    }
    phrases_.init(text, lowered, expected);
    // As a for loop over the list: its length is read afresh at every step, since a command
    // entry that is an iterator can run code that changes the list.
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(command_configs); ++k) {
        Ref command_entry = Ref::borrow(PyList_GET_ITEM(command_configs, k));
        if (add_command_entry(command_entry.get()) < 0) {
            return -1;
        }
    }
    return add_symbol_words(word_to_symbol);
}

}  // namespace dictation_text
