// Telling the module's caches when a dict that they rely on changes or is freed, through one
// dict watcher of the interpreter.
#pragma once

#include <Python.h>

#include <cstdint>

namespace dictation_text {

// A cache that keeps something made from the contents of dicts.
class DictListener {
public:
    // `dict` is about to change, or to be freed (`freed`). Called from inside the dict's own
    // operation: it must run no Python code and release no object, only note what is out of
    // date; true when something is. A freed dict's watches are over: it is not unwatched
    // afterwards.
    virtual bool dict_changed(PyObject* dict, bool freed) = 0;
    // Releases what dict_changed found out of date. Called soon after, outside any dict
    // operation (as a pending call of the interpreter), or by the cache itself.
    virtual void release_out_of_date() = 0;
    // Releases everything the cache holds; at interpreter exit, after which it keeps nothing.
    virtual void release_all() = 0;

protected:
    ~DictListener() = default;
};

// Starts the watcher at module initialisation. When the interpreter has no watcher id left,
// or anything else fails, watching stays unavailable and the caches keep nothing; no
// exception is left set.
void start_dict_watch();

// Tells `listener` (one of a few, living for the rest of the process) of the changes of the
// dicts watched from now on; false when there is no room for it, and it is told of nothing.
bool listen_to_dicts(DictListener* listener);

// Whether dicts can be watched now.
bool dict_watch_available();

// Whether the interpreter reports every change of `dict` to its watchers. CPython 3.13.0
// does not report a change made through the object whose attributes a dict holds (setattr,
// an attribute assignment, del), while the dict shares its values with that object: such a
// dict is never kept.
bool dict_changes_reported(PyObject* dict);

// How many changes of watched dicts, their ends included, the watcher has seen so far. A
// table built from a watched dict is known to be built from its current contents while this
// count stays the same.
std::uint64_t dict_changes_seen();

// Watches the exact dict `dict` once more; false, with no exception set, when it cannot be
// watched. Each watch ends with one unwatch_dict, or when the dict is freed.
bool watch_dict(PyObject* dict);
void unwatch_dict(PyObject* dict);

}  // namespace dictation_text
