// What a list of command entries held when its action table was built, to tell on a later
// call, by identity and length alone, that it holds the same. Lists have no watchers.
#pragma once

#include <Python.h>

#include <vector>

#include "common/ref.hpp"

namespace dictation_text {

class CommandSnapshot {
public:
    // Notes the list `command_configs`, then each of its entries (an exact tuple or list of
    // three items) with its phrase list, in order. Every object noted is held, so that its
    // identity cannot pass to a new object while the snapshot lives.
    void record_list(PyObject* command_configs);
    void record_entry(PyObject* command_entry, PyObject* phrase_list);

    // Whether `command_configs` is the list noted and holds the same entries, items, phrase
    // lists and phrases as then. Runs no Python code.
    bool matches(PyObject* command_configs) const;

    // Whether anything but the snapshot holds the list noted (true when none was noted).
    bool held_elsewhere() const { return !list_ || Py_REFCNT(list_.get()) > 1; }

private:
    struct EntryRecord {
        Ref entry;
        Ref items[3];  // a list entry's items, which can be replaced
        Ref phrase_list;
        size_t first_phrase;  // in phrases_
        size_t phrase_count;
    };

    Ref list_;
    Py_ssize_t size_ = 0;
    std::vector<EntryRecord> entries_;
    std::vector<Ref> phrases_;
};

}  // namespace dictation_text
