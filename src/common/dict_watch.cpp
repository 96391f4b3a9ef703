#include "common/dict_watch.hpp"

#include <algorithm>
#include <new>
#include <vector>

namespace dictation_text {

namespace {

constexpr int kMaxListeners = 4;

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

int release_out_of_date(void*) {
    release_pending = false;
    for (int k = 0; k < listener_count; ++k) {
        listeners[k]->release_out_of_date();
    }
    return 0;
}

int on_dict_event(PyDict_WatchEvent event, PyObject* dict, PyObject*, PyObject*) {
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

}  // namespace

void start_dict_watch(DictListener* const* new_listeners, int count) {
    if (watcher_id >= 0) {
        return;
    }
    if (watched == nullptr) {
        watched = new (std::nothrow) std::vector<Watched>();
        if (watched == nullptr) {
            return;
        }
    }
    listener_count = std::min(count, kMaxListeners);
    std::copy_n(new_listeners, listener_count, listeners);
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
    watcher_id = id;
}

bool dict_watch_available() {
    return watcher_id >= 0;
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
