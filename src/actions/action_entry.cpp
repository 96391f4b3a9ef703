#include "actions/action_entry.hpp"

#include "common/constants.hpp"

namespace dictation_text {

ActionEntry ActionEntry::symbol(Ref value, Ref original) {
    ActionEntry e;
    e.first_ = std::move(value);
    e.original_ = std::move(original);
    return e;
}

ActionEntry ActionEntry::command(Ref action, Ref original, Ref config_key) {
    ActionEntry e;
    e.is_command_ = true;
    e.first_ = std::move(action);
    e.original_ = std::move(original);
    e.config_key_ = std::move(config_key);
    return e;
}

PyObject* ActionEntry::dict() {
    if (dict_) {
        return dict_.get();
    }
    Ref d = Ref::steal(PyDict_New());
    if (!d) {
        return nullptr;
    }
    const Constants& c = constants;
    int failed = 0;
    if (is_command_) {
        failed = PyDict_SetItem(d.get(), c.type, c.command) < 0 ||
                 PyDict_SetItem(d.get(), c.action, first_.get()) < 0 ||
                 PyDict_SetItem(d.get(), c.original, original_.get()) < 0 ||
                 PyDict_SetItem(d.get(), c.config_key, config_key_.get()) < 0;
    } else {
        failed = PyDict_SetItem(d.get(), c.type, c.symbol) < 0 ||
                 PyDict_SetItem(d.get(), c.value, first_.get()) < 0 ||
                 PyDict_SetItem(d.get(), c.original, original_.get()) < 0;
    }
    if (failed) {
        return nullptr;
    }
    dict_ = std::move(d);
    return dict_.get();
}

PyObject* new_text_action(PyObject* text) {
    Ref d = Ref::steal(PyDict_New());
    if (!d || PyDict_SetItem(d.get(), constants.type, constants.text) < 0 ||
        PyDict_SetItem(d.get(), constants.value, text) < 0) {
        return nullptr;
    }
    return d.release();
}

}  // namespace dictation_text
