#include "reuse/dict_watch.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include "common/ref.hpp"

namespace dictation_text {

namespace {

constexpr int kMaxListeners = 4;  // one cache for each kind of table: two

int watcher_id = -1;
DictListener* listeners[kMaxListeners];
int listener_count = 0;

// The dicts watched, each with the number of watches on it: a few, one per cached
// configuration.
struct Watched {
    PyObject* dict;
    int watches;
};
std::vector<Watched>* watched = nullptr;  // never freed: it outlives the interpreter's exit

std::vector<Watched>::iterator find_watched(PyObject* dict) {
    return std::find_if(watched->begin(), watched->end(),
                        [dict](const Watched& w) { return w.dict == dict; });
}

bool release_pending = false;

std::uint64_t changes_seen = 0;

// Whether a dict that shares its values with an object reports the changes made through the
// object; found out once, at the start.
bool shared_values_reported = false;
PyObject* probe_dict = nullptr;  // the dict of the probe while it runs
bool probe_changed = false;

int release_out_of_date(void*) {
    release_pending = false;
    for (int k = 0; k < listener_count; ++k) {
        listeners[k]->release_out_of_date();
    }
    return 0;
}

int on_dict_event(PyDict_WatchEvent event, PyObject* dict, PyObject*, PyObject*) {
    if (dict == probe_dict) {
        probe_changed = true;
        return 0;
    }
    ++changes_seen;
    const bool freed = event == PyDict_EVENT_DEALLOCATED;
    bool out_of_date = false;
    for (int k = 0; k < listener_count; ++k) {
        out_of_date = listeners[k]->dict_changed(dict, freed) || out_of_date;
    }
    // What is out of date goes as soon as the interpreter can run it; if it cannot be
    // scheduled, the cache's next use releases it.
    if (out_of_date && !release_pending) {
        release_pending = Py_AddPendingCall(release_out_of_date, nullptr) == 0;
    }
    if (freed) {
        const auto found = find_watched(dict);
        if (found != watched->end()) {
            watched->erase(found);
        }
    }
    return 0;
}

// At interpreter exit: nothing is kept past it, and nothing more is watched.
void stop_dict_watch(void*) {
    if (watcher_id < 0) {
        return;
    }
    for (int k = 0; k < listener_count; ++k) {
        listeners[k]->release_all();
    }
    for (const Watched& w : *watched) {
        if (PyDict_Unwatch(watcher_id, w.dict) < 0) {
            PyErr_Clear();
        }
    }
    watched->clear();
    if (PyDict_ClearWatcher(watcher_id) < 0) {
        PyErr_Clear();
    }
    watcher_id = -1;
}

// Changes an attribute of a new object through the object, while its dict, which shares its
// values, is watched by `watcher`: whether the watcher hears of it. CPython 3.13.0 does not
// tell (fixed in 3.13.1, gh-125608); the version is checked, and the behaviour too.
bool probe_shared_values(int watcher) {
    if (Py_Version < 0x030D0100) {
        return false;
    }
    Ref names = Ref::steal(PyDict_New());
    Ref type = names ? Ref::steal(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type),
                                                        "s()O", "probe", names.get()))
                     : Ref{};
    Ref object = type ? Ref::steal(PyObject_CallNoArgs(type.get())) : Ref{};
    if (!object || PyObject_SetAttrString(object.get(), "a", Py_None) < 0) {
        PyErr_Clear();
        return false;
    }
    Ref dict = Ref::steal(PyObject_GenericGetDict(object.get(), nullptr));
    if (!dict || reinterpret_cast<PyDictObject*>(dict.get())->ma_values == nullptr ||
        PyDict_Watch(watcher, dict.get()) < 0) {
        PyErr_Clear();
        return false;
    }
    probe_dict = dict.get();
    probe_changed = false;
    const int set = PyObject_SetAttrString(object.get(), "a", Py_True);
    probe_dict = nullptr;
    if (PyDict_Unwatch(watcher, dict.get()) < 0 || set < 0) {
        PyErr_Clear();
        return false;
    }
    return probe_changed;
}

}  // namespace

void start_dict_watch() {
    if (watcher_id >= 0) {
        return;
    }
    if (watched == nullptr) {
        watched = new (std::nothrow) std::vector<Watched>();
        if (watched == nullptr) {
            return;
        }
    }
    const int id = PyDict_AddWatcher(on_dict_event);
    if (id < 0) {
        PyErr_Clear();  // every watcher id is taken: the caches stay empty
        return;
    }
    if (PyUnstable_AtExit(PyInterpreterState_Get(), stop_dict_watch, nullptr) < 0) {
        PyErr_Clear();
        PyDict_ClearWatcher(id);
        return;
    }
    shared_values_reported = probe_shared_values(id);
    watcher_id = id;
}

bool listen_to_dicts(DictListener* listener) {
    if (listener_count == kMaxListeners) {
        return false;
    }
    listeners[listener_count++] = listener;
    return true;
}

bool dict_watch_available() {
    return watcher_id >= 0;
}

bool dict_changes_reported(PyObject* dict) {
    return shared_values_reported || reinterpret_cast<PyDictObject*>(dict)->ma_values == nullptr;
}

std::uint64_t dict_changes_seen() {
    return changes_seen;
}

bool watch_dict(PyObject* dict) {
    if (watcher_id < 0) {
        return false;
    }
    const auto found = find_watched(dict);
    if (found != watched->end()) {
        ++found->watches;
        return true;
    }
    try {
        watched->push_back(Watched{dict, 1});
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (PyDict_Watch(watcher_id, dict) < 0) {
        PyErr_Clear();
        watched->pop_back();
        return false;
    }
    return true;
}

void unwatch_dict(PyObject* dict) {
    if (watcher_id < 0) {
        return;
    }
    const auto found = find_watched(dict);
    if (found == watched->end() || --found->watches > 0) {
        return;
    }
    watched->erase(found);
    if (PyDict_Unwatch(watcher_id, dict) < 0) {
        PyErr_Clear();
    }
}

}  // namespace dictation_text
