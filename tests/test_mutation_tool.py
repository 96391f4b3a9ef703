"""The mutation tool (tools/mutation/mutants.py), on small fixtures rather than real builds:
what a saved outcome is keyed by, the speed stage's builds, and the time budget of a run."""

import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pytest

TOOL = Path(__file__).resolve().parent.parent / "tools" / "mutation"
if not (TOOL / "mutants.py").is_file():   # the sdist does not carry the maintainer's tool
    pytest.skip("no tools/mutation/mutants.py here", allow_module_level=True)
sys.path.insert(0, str(TOOL))
import mutants  # noqa: E402

FILE = "src/text/process_text.cpp"


@pytest.fixture(autouse=True)
def no_settings_from_the_environment(monkeypatch):
    """The tool's settings as its defaults and the tests give them, whatever MUTANT_* the
    environment holds (a run of the tool sets some for the suite it runs)."""
    for name in [n for n in os.environ if n.startswith("MUTANT_")]:
        monkeypatch.delenv(name)


def settings(*argv):
    return mutants.settings_from(["--outcomes", "", "--jobs", "1", *argv, FILE])


def a_mutant(**fields):
    fields = {"id": f"{FILE}#1", "file": FILE, "folder": "text", "line": 3, "original": "a < b",
              "mutated": "a <= b", "context": "{", "text": "mutated", **fields}
    return mutants.Mutant(**fields)


@pytest.fixture
def repository(tmp_path, monkeypatch):
    """A small repository in place of this one: a source, a test and the equivalent list."""
    if shutil.which("git") is None:
        pytest.skip("git is not installed")
    for rel, text in [(FILE, "int f();\n"), ("tests/test_f.py", "def test_f(): pass\n"),
                      ("tools/mutation/equivalent_mutants.txt", "# none\n"), (".gitignore", "/build/\n"),
                      ("CMakeLists.txt", "# the build\n"), ("dictation_text.pyi", "\n")]:
        (tmp_path / rel).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / rel).write_text(text)
    subprocess.run(["git", "init", "-q"], cwd=tmp_path, check=True)
    subprocess.run(["git", "add", "-A"], cwd=tmp_path, check=True)
    monkeypatch.setattr(mutants, "ROOT", tmp_path)
    monkeypatch.setattr(mutants, "OUT", tmp_path / "build" / "mutants")
    monkeypatch.setattr(mutants, "EQUIVALENTS", tmp_path / "tools/mutation/equivalent_mutants.txt")
    return tmp_path


@pytest.mark.parametrize("change, carried", [
    (lambda root: None, True),
    (lambda root: (root / "tools/mutation/equivalent_mutants.txt").write_text("# more\n"), True),
    (lambda root: (root / "tests/test_f.py").write_text("def test_f(): assert 0\n"), False),
    (lambda root: (root / "tests/test_g.py").write_text("def test_g(): pass\n"), False),
    (lambda root: (root / "CMakeLists.txt").write_text("# another build\n"), False),
    (lambda root: (root / "build" / "log.txt").write_text("ignored\n"), True),
], ids=["nothing", "the equivalent list", "a test", "a new test file", "another file",
                            "an ignored file"])
def test_a_saved_outcome_holds_only_on_what_it_was_decided_on(repository, change, carried):
    saved = repository / "build" / "saved.json"
    saved.parent.mkdir()
    decided = a_mutant(status="killed", killed_by="default: test_f", basis=mutants.basis(settings()))
    mutants.write_decided(saved, [decided], "commit")
    change(repository)
    run = mutants.Run(settings("--resume", str(saved)))
    run.mutants = [a_mutant(basis=run.basis)]
    run.carry_on()
    assert run.mutants[0].status == ("killed" if carried else "pending")


@pytest.mark.parametrize("argv", [["--opt=-O2"], ["--speed", "off"], ["--paths", "scan"],
                                  ["--timeout", "99"]])
def test_the_settings_that_change_a_verdict_change_the_basis(repository, argv):
    assert mutants.basis(settings(*argv)) != mutants.basis(settings())
    assert mutants.basis(settings("--jobs", "3", "--sample", "5")) == mutants.basis(settings())


def test_the_speed_stage_builds_at_the_released_modules_flags():
    worker = mutants.Worker(0, mutants.Budget(60), "-O1")
    release = worker.configure_command(mutants.RELEASE)
    default = worker.configure_command("default")
    assert "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG" in release
    assert "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -D_GLIBCXX_ASSERTIONS" in default
    assert "-DDICTATION_TEXT_FORCE_PATH=" in release and str(worker.build_dir(mutants.RELEASE)) in release


class SpeedWorker(mutants.Worker):
    """A worker whose builds and tests are made up: every build but `same` differs from the
    unmutated one, every test passes, and the counts are `counts`."""

    def __init__(self, counts, same=()):
        super().__init__(0, mutants.Budget(60), "-O1")
        self.counts, self.same, self.built, self.measured = counts, same, [], []
        self.speed_base = {"utterance": 1000, "long": 5000}

    def setup(self, path):
        self.ready[path] = f"unmutated {path}"

    def build(self, path, timeout=900):
        self.built.append(path)
        return True, ""

    def product(self, path):
        return Path(f"unmutated {path}" if path in self.same else f"mutant {path}")

    def put(self, m):
        pass

    def test(self, path, timeout, record=False):
        return "survived", ""

    def speed_counts(self, path=mutants.RELEASE):
        self.measured.append(path)
        return self.counts


@pytest.mark.parametrize("counts, same, status, speed", [
    ({"utterance": 1010, "long": 5000}, (), "killed", "speed: slower: utterance 1.0100x"),
    ({"utterance": 1000, "long": 5004}, (), "survived", "long 1.0008x"),
    ({}, (mutants.RELEASE,), "survived", ""),
], ids=["slower", "within the bound", "the same release binary"])
def test_the_speed_stage_counts_the_release_build_against_the_unmutated_one(
        monkeypatch, counts, same, status, speed):
    monkeypatch.setattr(mutants, "digest", str)
    worker = SpeedWorker(counts, same)
    m = a_mutant()
    mutants.run_mutant(worker, m, ["default", mutants.SPEED], {"default": 60})
    assert (m.status, m.killed_by if status == "killed" else m.speed) == (status, speed)
    assert worker.built == ["default", mutants.RELEASE]
    assert worker.measured == ([] if same else [mutants.RELEASE])


@pytest.mark.skipif(not hasattr(os, "killpg"), reason="the tool stops process groups (POSIX)")
def test_the_budget_bounds_the_run_from_its_start(repository, monkeypatch, capsys):
    # A set-up that would take a minute: the run stops at its budget, and reports every
    # mutant as not run.
    for name, rel in [("SRC", "src"), ("ENGINE_TESTS", "tests/engine"),
                      ("REFERENCES", "references")]:
        (repository / rel / ("engine" if name == "REFERENCES" else "")).mkdir(parents=True,
                                                                            exist_ok=True)
        monkeypatch.setattr(mutants, name, repository / rel)
    monkeypatch.setattr(mutants.Worker, "configure_command",
                        lambda self, path: [sys.executable, "-c", "import time; time.sleep(60)"])
    run = mutants.Run(settings("--seconds", "2", "--paths", "default", "--allocations", "off",
                               "--speed", "off"))
    run.mutants = [a_mutant(), a_mutant(id=f"{FILE}#2", line=4, context="}")]
    run.counts = {FILE: {"generated": 2, "same-text": 0, "rule-dropped": 0}}
    started = time.monotonic()
    run.execute()
    assert time.monotonic() - started < 30
    assert [m.status for m in run.mutants] == ["not-run", "not-run"]
    out = capsys.readouterr().out
    assert "ran out while setting up the workers" in out and "2 mutants were not run" in out
