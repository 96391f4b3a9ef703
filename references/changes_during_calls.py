"""A random session of calls whose configurations change between the calls and during them.

The caller changes its mappings and command lists between calls; Python code that a call
itself runs changes them too: finalisers of what the module releases, a key's own lower(),
re.sub of the Whisper clean-up, and the garbage collector's finalisers. Each result must be
the model's for the configuration as the call found it: as it was when the call began, or as
a change made while the call ran left it. A session runs on the main thread, where the
interpreter's pending calls run between steps of Python code, or on a thread of its own,
where they wait.

tests/test_changes_during_calls.py runs a few bounded sessions; tools/fuzz/changes.py runs them
for as long as it is given.
"""

import gc
import random

import dictation_text
from references import model
from references.agreement import outcome, sharing
from references.pending_calls import on_a_thread_of_its_own

WORDS = ["comma", "stop", "go", "new line", "question mark", "x", "halt now", "пауза", "\u0130d"]
SYMBOLS = [",", ";", "<a>", "", "\n", "\u2014", None]


class Session:
    def __init__(self, number):
        self.rng = random.Random(number)  # each session's number draws its own steps
        self.settings = type("Settings", (), {})()
        self.mappings = [self.new_mapping() for _ in range(5)]
        self.mappings.append(vars(self.settings))  # shares its values with the object
        self.loud = {Loud(self, "Comma"): ";", "stop": "S"}  # a key whose lower() is Python
        self.command_lists = [self.new_commands() for _ in range(4)]
        self.current = None  # the configuration of the call under way
        self.during = []  # that configuration after each change made while the call ran
        self.deferred = 0  # changes that finalisers asked for between calls
        self.symbols = 0  # symbols made so far, each a new str
        self.retired = []  # mappings no longer passed, alive
        self.calls = 0

    # -- what the session passes

    def new_mapping(self):
        return {self.rng.choice(WORDS): self.rng.choice(SYMBOLS) for _ in range(self.rng.randint(0, 5))}

    def new_entry(self):
        phrases = [self.rng.choice(WORDS) for _ in range(self.rng.randint(0, 3))]
        key, action = self.rng.choice(["k1", "k2", None]), self.rng.choice(["a1", "a2", None])
        return (key, action, phrases) if self.rng.random() < 0.6 else [key, action, phrases]

    def new_commands(self):
        return [self.new_entry() for _ in range(self.rng.randint(0, 3))]

    def new_text(self):
        words = [self.rng.choice(WORDS + ["Hello", "and", "Stop"]) for _ in range(self.rng.randint(0, 8))]
        return "".join(w + self.rng.choice([" ", " ", ". ", ", "]) for w in words)

    # -- changes, by the caller or by Python code that a call runs

    def change(self, avoid=None):
        """One change of a mapping or command list, other than `avoid`."""
        if self.rng.random() < 0.5:
            self.change_mapping(self.rng.choice([m for m in self.mappings if m is not avoid]))
        else:
            self.change_commands(self.rng.choice(self.command_lists))

    def change_mapping(self, mapping):
        """A change that the mapping reports: a key set to a new symbol, one deleted, or all."""
        rng = self.rng
        self.symbols += 1
        symbol = rng.choice(SYMBOLS + [f"<{self.symbols}>"] * 3)
        key = rng.choice(WORDS)
        how = rng.randrange(8) if mapping else 0
        if mapping is self.mappings[-1]:
            if how < 6 or not hasattr(self.settings, key):
                setattr(self.settings, key, symbol)
            else:
                delattr(self.settings, key)
        elif how < 4 or (how < 6 and key not in mapping):
            mapping[key] = symbol
        elif how < 6:
            del mapping[key]
        elif how == 6:
            mapping.popitem()
        else:
            mapping.clear()
        self.note_change()

    def change_commands(self, commands):
        rng = self.rng
        how = rng.randrange(5)
        if how == 0:
            commands.append(self.new_entry())
        elif how == 1 and commands:
            commands.pop(rng.randrange(len(commands)))
        elif how == 2 and commands:
            phrases = rng.choice(commands)[2]
            if type(phrases) is list:
                phrases.append(rng.choice(WORDS))
        elif how == 3 and commands and type(commands[0]) is list:
            commands[0][rng.randrange(3)] = self.new_entry()[rng.randrange(2)]
        else:
            commands.reverse()
        self.note_change()

    def note_change(self):
        if self.current is not None:
            self.during.append(copy_configuration(*self.current))

    def change_from_inside(self, targets=()):
        """A change by Python code that the module runs during a call: of each of `targets`,
        and often of the call's own mapping; never of a mapping that the call may be reading
        item by item (one with keys of its own)."""
        mapping = self.current[0]
        for target in targets:
            if target is not mapping or mapping is not self.loud:
                self.change_mapping(target)
        if mapping is self.loud:
            self.change(avoid=mapping)
        elif self.rng.random() < 0.5:
            self.change_mapping(mapping)

    def leave_behind(self):
        """A command list that only a kept table will hold, with a finaliser that changes the
        session; and garbage in a cycle with one."""
        k = self.rng.randrange(len(self.command_lists))
        commands = self.command_lists[k]
        self.command_lists[k] = list(commands)
        commands.append(Finaliser(self))
        del commands
        cycle = [Finaliser(self)]
        cycle.append(cycle)

    def chain(self):
        """Configurations kept, whose command lists the host then drops, each with a finaliser
        that changes the others' mappings; one configuration seen once; a change that makes a
        kept one out of date; then the one seen once, again. The tables that go can run their
        finalisers in any order while the calls run."""
        rng = self.rng
        kept = [(self.new_mapping(), self.new_commands()) for _ in range(rng.randint(2, 4))]
        for mapping, commands in kept:
            for _ in range(3):
                self.call(mapping, commands, parse=True)
        for mapping, commands in kept:
            commands.append(Finaliser(self, [m for m, _ in kept if m is not mapping]))
        seen = (self.new_mapping(), self.new_commands())
        self.call(*seen, parse=True)
        mappings = [mapping for mapping, _ in kept]
        del kept, mapping, commands
        self.change_mapping(rng.choice(mappings))
        for _ in range(3):
            self.call(*seen, parse=True)
        self.retired = (self.retired + mappings)[-20:]  # alive, as a host's would be
        self.mappings[rng.randrange(len(self.mappings) - 1)] = seen[0]

    # -- the calls

    def call(self, mapping=None, commands=None, parse=None):
        rng = self.rng
        text = self.new_text()
        if mapping is None:
            mapping = self.loud if rng.random() < 0.05 else rng.choice(self.mappings)
            commands = rng.choice(self.command_lists)
        engine = rng.choice(["google", "whisper"])
        if parse is None:
            parse = rng.random() < 0.5
        before = copy_configuration(mapping, commands)
        self.current, self.during = (mapping, commands), []
        if parse:
            got = result_of(dictation_text.parse_text_to_actions, text, mapping, commands, engine)
        else:
            got = result_of(dictation_text.process_text, text, mapping, engine)
        self.current = None
        wanted = []
        for m, c in [before, *self.during]:
            if parse:
                wanted.append(result_of(model.parse_text_to_actions_model, text, m, c, engine))
            else:
                wanted.append(result_of(model.process_text_model, text, m, engine))
        self.calls += 1
        assert got in wanted, (self.calls, text, before, self.during, got, wanted[0])

    def step(self):
        while self.deferred:
            self.deferred -= 1
            self.change()
        r = self.rng.random()
        if r < 0.6:
            # The same configuration a few times, as a host passes it.
            mapping, commands = self.rng.choice(self.mappings), self.rng.choice(self.command_lists)
            parse = self.rng.random() < 0.5
            for _ in range(self.rng.randint(1, 3)):
                self.call(mapping, commands, parse)
        elif r < 0.65:
            self.call(self.loud, self.rng.choice(self.command_lists))
        elif r < 0.8:
            self.change()
        elif r < 0.85:
            self.leave_behind()
        else:
            self.chain()

    def run(self, steps):
        real_re = dictation_text.re
        dictation_text.re = ChangingRe(self, real_re)
        threshold = gc.get_threshold()
        gc.set_threshold(50)
        try:
            for _ in range(steps):
                self.step()
        finally:
            gc.set_threshold(*threshold)
            dictation_text.re = real_re
        return self.calls


class Loud(str):
    """A key whose own lower() is Python code that changes the session."""

    def __new__(cls, session, value):
        key = super().__new__(cls, value)
        key.session = session
        return key

    def lower(self):
        if self.session.current is not None:
            self.session.change_from_inside()
        return str.lower(self)

    __hash__ = str.__hash__


class Finaliser:
    """Changes the session when it goes: at once during a call, else at the next step (the
    session may be in the middle of copying a configuration)."""

    def __init__(self, session, targets=()):
        self.session, self.targets = session, targets

    def __del__(self):
        if self.session.current is not None:
            self.session.change_from_inside(self.targets)
        else:
            self.session.deferred += 1


class ChangingRe:
    """The module's `re`, whose sub() changes the session before it does its work."""

    def __init__(self, session, real):
        self.session, self.real = session, real

    def sub(self, pattern, replacement, string):
        if self.session.current is not None:
            self.session.change_from_inside()
        return self.real.sub(pattern, replacement, string)


def copy_configuration(mapping, commands):
    """An equal configuration in new objects, which no later change reaches."""

    def copy_entry(entry):
        if type(entry) not in (list, tuple):
            return entry
        items = [list(item) if type(item) is list else item for item in entry]
        return items if type(entry) is list else tuple(items)

    return dict(mapping), [copy_entry(entry) for entry in commands]


def result_of(func, *args):
    got = outcome(func, *args)
    if got[0] == "ok" and isinstance(got[1], list):
        return got + (sharing(got[1]),)
    return got


def run_session(number, steps, on_a_thread):
    """Runs one session; the number of calls it compared."""
    session = Session(number)
    if not on_a_thread:
        return session.run(steps)
    return on_a_thread_of_its_own(lambda: session.run(steps))

