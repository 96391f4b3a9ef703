/*
 * Makes the action dictionaries for matches from the references an entry holds. A symbol entry
 * leaves the command fields null and a command entry leaves the value null, so kind_ decides which
 * keys are filled in.
 */
#include "actions/action_entry.hpp"

#include "common/constants.hpp"

namespace dictation_text {

ActionEntry ActionEntry::symbol(Ref value, Ref key) {
    ActionEntry e;
    e.value_ = std::move(value);
    e.original_ = std::move(key);
    return e;
}

ActionEntry ActionEntry::command(Ref action, Ref phrase, Ref config_key) {
    ActionEntry e;
    e.kind_ = Kind::Command;
    e.action_ = std::move(action);
    e.original_ = std::move(phrase);
    e.config_key_ = std::move(config_key);
    return e;
}

PyObject* ActionEntry::new_dict() const {
    if (!keeps_template_) {
        return filled_dict();
    }
    // If filling fails, template_ stays null and the next call tries again. Even the first caller
    // gets a copy, so its changes to the dictionary can't reach later ones.
    if (!template_) {
        template_ = Ref::steal(filled_dict());
        if (!template_) {
            return nullptr;
        }
    }
    return PyDict_Copy(template_.get());
}

PyObject* ActionEntry::filled_dict() const {
    Ref d = Ref::steal(PyDict_New());
    if (!d) {
        return nullptr;
    }
    const Constants& c = constants;
    // The chain stops at the first insertion that fails, with its exception set, and d then
    // releases the partly filled dictionary.
    const bool failed =
        kind_ == Kind::Command
            ? PyDict_SetItem(d.get(), c.type, c.command) < 0 ||
                  PyDict_SetItem(d.get(), c.action, action_.get()) < 0 ||
                  PyDict_SetItem(d.get(), c.original, original_.get()) < 0 ||
                  PyDict_SetItem(d.get(), c.config_key, config_key_.get()) < 0
            : PyDict_SetItem(d.get(), c.type, c.symbol) < 0 ||
                  PyDict_SetItem(d.get(), c.value, value_.get()) < 0 ||
                  PyDict_SetItem(d.get(), c.original, original_.get()) < 0;
    return failed ? nullptr : d.release();
}

PyObject* new_text_action(PyObject* text) {
    // A copy of a dict of the same keys shares their layout: it is made in one step, and its
    // value replaced in place.
    Ref d = Ref::steal(PyDict_Copy(constants.text_action));
    if (!d || PyDict_SetItem(d.get(), constants.value, text) < 0) {
        return nullptr;
    }
    return d.release();
}

}  // namespace dictation_text
