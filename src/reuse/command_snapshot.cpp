/*
 * Holds references to a command list, its entries and their phrases, and compares them by pointer
 * on a later call. record_list comes first, since record_entry reserves by its size; record_entry
 * then runs once per entry, in list order. The phrases of all entries share one flat vector, which
 * each record addresses by start and count.
 */
#include "reuse/command_snapshot.hpp"

namespace dictation_text {

void CommandSnapshot::record_list(PyObject* command_configs) {
    list_ = Ref::borrow(command_configs);
    size_ = PyList_GET_SIZE(command_configs);
    entries_.reserve(static_cast<size_t>(size_));
}

void CommandSnapshot::record_entry(PyObject* command_entry, PyObject* phrase_list) {
    // The start is the flat vector's size before this entry's phrases go in: after entries of 2
    // and 3 phrases, the third starts at 5.
    EntryRecord record{Ref::borrow(command_entry), {}, Ref::borrow(phrase_list),
                       phrases_.size(), static_cast<size_t>(PyList_GET_SIZE(phrase_list))};
    if (PyList_CheckExact(command_entry)) {
        for (Py_ssize_t k = 0; k < 3; ++k) {
            record.items[k] = Ref::borrow(PyList_GET_ITEM(command_entry, k));
        }
    }
    // Room for every entry's phrases at once, reckoned from the first entry's.
    if (phrases_.capacity() == 0) {
        // With 10 entries, the first of 4 phrases, this reserves 50; a larger total still fits, as
        // push_back grows the vector.
        phrases_.reserve(static_cast<size_t>(size_) * (record.phrase_count + 1));
    }
    for (size_t k = 0; k < record.phrase_count; ++k) {
        phrases_.push_back(
            Ref::borrow(PyList_GET_ITEM(phrase_list, static_cast<Py_ssize_t>(k))));
    }
    entries_.push_back(std::move(record));
}

bool CommandSnapshot::matches(PyObject* command_configs) const {
    // The entry count also rejects a snapshot whose recording stopped before the last entry.
    if (command_configs != list_.get() || PyList_GET_SIZE(command_configs) != size_ ||
        entries_.size() != static_cast<size_t>(size_)) {
        return false;
    }
    for (size_t k = 0; k < entries_.size(); ++k) {
        const EntryRecord& e = entries_[k];
        PyObject* entry = PyList_GET_ITEM(command_configs, static_cast<Py_ssize_t>(k));
        if (entry != e.entry.get()) {
            return false;
        }
        // A tuple cannot have its items replaced, so its identity is enough; a list's length is
        // checked before the unchecked item reads.
        if (PyList_CheckExact(entry)) {
            if (PyList_GET_SIZE(entry) != 3) {
                return false;
            }
            for (Py_ssize_t item = 0; item < 3; ++item) {
                if (PyList_GET_ITEM(entry, item) != e.items[item].get()) {
                    return false;
                }
            }
        }
        PyObject* phrase_list = e.phrase_list.get();
        if (PyList_GET_SIZE(phrase_list) != static_cast<Py_ssize_t>(e.phrase_count)) {
            return false;
        }
        for (size_t p = 0; p < e.phrase_count; ++p) {
            if (PyList_GET_ITEM(phrase_list, static_cast<Py_ssize_t>(p)) !=
                phrases_[e.first_phrase + p].get()) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace dictation_text
