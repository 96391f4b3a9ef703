"""The gate on instruction counts (bench/gate.py), on fake counts and small git histories: its
bounds, what --write leaves, and the reasons that a rise of a baseline must carry."""

import json
import os
import shutil
import subprocess

import pytest

from bench import gate

NAME = "utterance / process_text / same"
OTHER = "utterance / process_text / new"


def document(**entries):
    return {"instructions": {NAME: 1000, OTHER: 2000, **entries}}


@pytest.mark.parametrize("got, verdict", [
    (1030, "ok"), (1031, "slower"), (900, "ok"), (899, "far below its baseline"),
])
def test_the_bounds_are_the_gates_own(got, verdict):
    # A baselines file that still names bounds of its own widens nothing.
    baselines = {"tolerance": 0.5, "stale": 0.5, **document(**{NAME: {"count": 1000, "reason": "r"}})}
    ok, lines = gate.compare({NAME: got}, baselines)
    assert ok == (verdict == "ok") and verdict in lines[0]


def test_write_leaves_a_reason_on_each_rise_alone():
    baselines = document(**{OTHER: {"count": 2000, "reason": "an older rise"}})
    after, rises = gate.written(baselines, {NAME: 1001, OTHER: 2000, "new": 5}, "slower on purpose")
    assert rises == [NAME]
    assert after == {"instructions": {NAME: {"count": 1001, "reason": "slower on purpose"},
                                      OTHER: {"count": 2000, "reason": "an older rise"}, "new": 5}}
    # A count that falls drops the reason of an older rise.
    after, rises = gate.written(baselines, {NAME: 999, OTHER: 1999}, "")
    assert rises == [] and after == {"instructions": {NAME: 999, OTHER: 1999}}


@pytest.mark.parametrize("reason, status, written", [
    ("", 1, False), ("the table is built twice on purpose", 0, True),
])
def test_write_refuses_a_rise_without_a_reason(tmp_path, monkeypatch, reason, status, written):
    path = tmp_path / "baselines.json"
    path.write_text(json.dumps(document()))
    monkeypatch.setattr(gate, "BASELINES", str(path))
    monkeypatch.setattr(gate, "measure", lambda *a, **k: {NAME: 1200, OTHER: 2000})
    assert gate.main(["--write", "--reason", reason]) == status
    entry = json.loads(path.read_text())["instructions"][NAME]
    assert entry == ({"count": 1200, "reason": reason} if written else 1000)


@pytest.mark.parametrize("before, after, unexplained", [
    ({NAME: 1000}, {NAME: 1001}, True),
    ({NAME: 1000}, {NAME: {"count": 1001, "reason": " "}}, True),
    ({NAME: {"count": 1000, "reason": "r"}}, {NAME: {"count": 1001, "reason": "r"}}, True),
    ({NAME: 1000}, {NAME: {"count": 1001, "reason": "r"}}, False),
    ({NAME: {"count": 1000, "reason": "r"}}, {NAME: {"count": 1001, "reason": "s"}}, False),
    ({NAME: {"count": 1000, "reason": "r"}}, {NAME: 1000}, False),
    ({}, {NAME: 1001}, False),   # a new workload
])
def test_a_rise_needs_a_reason_of_its_own(before, after, unexplained):
    got = gate.unexplained_rises({"instructions": before}, {"instructions": after})
    assert bool(got) == unexplained


# --- the history of the baselines file -----------------------------------------------------------

needs_git = pytest.mark.skipif(shutil.which("git") is None, reason="git is not installed")
GIT_ENV = {"GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@example.org", "GIT_COMMITTER_NAME": "t",
           "GIT_COMMITTER_EMAIL": "t@example.org", "GIT_CONFIG_GLOBAL": os.devnull,
           "GIT_CONFIG_NOSYSTEM": "1"}


class Repository:
    def __init__(self, root):
        self.root = root
        root.mkdir(parents=True, exist_ok=True)
        self.git("init", "-q")
        self.git("checkout", "-q", "-b", "main")

    def git(self, *args):
        return subprocess.run(["git", *args], cwd=self.root, check=True, capture_output=True,
                              text=True, env={**os.environ, **GIT_ENV}).stdout.strip()

    def commit(self, baselines=None, message="step"):
        if baselines is not None:
            path = self.root / gate.BASELINES_IN_GIT
            path.parent.mkdir(exist_ok=True)
            path.write_text(json.dumps(baselines))
        else:
            (self.root / "other.txt").write_text(message)
        self.git("add", "-A")
        self.git("commit", "-q", "-m", message)
        return self.git("rev-parse", "HEAD")[:12]


def old_format(count):
    return {"tolerance": 0.03, "stale": 0.1, "instructions": {NAME: count}}


def new_format(count, reason=None):
    return {"instructions": {NAME: count if reason is None else {"count": count, "reason": reason}}}


@needs_git
def test_the_history_catches_a_rise_in_any_commit_since_the_reasons(tmp_path):
    repo = Repository(tmp_path)
    repo.commit(old_format(1000))
    repo.commit(old_format(1100))                        # older history: exempt
    repo.commit(new_format(1100), "the reasons come in")
    repo.commit(new_format(1200, "explained"))
    silent = repo.commit(new_format(1300))               # a rise without a reason ...
    repo.commit(new_format(1250))                        # ... that a later commit hides
    repo.commit(message="unrelated")
    repo.git("checkout", "-q", "-b", "branch")
    repo.commit(new_format(1400))                        # a rise in a merged branch ...
    repo.commit(message="unrelated on the branch")
    repo.git("checkout", "-q", "main")
    repo.git("merge", "-q", "--no-ff", "-m", "merge", "branch")
    merge = repo.git("rev-parse", "HEAD")[:12]           # ... shows in its merge
    problems, note = gate.history_problems(tmp_path)
    assert [(where, before, after) for where, _, before, after in problems] == [
        (merge, 1250, 1400), (silent, 1200, 1300)], note
    assert "5 commits" in note
    # The file as it is, against HEAD's.
    problems, _ = gate.history_problems(tmp_path, current=new_format(1600))
    assert problems[0][0] == "the file as it is"


@needs_git
def test_the_gate_fails_on_an_unexplained_rise_and_passes_an_explained_one(tmp_path, monkeypatch):
    repo = Repository(tmp_path)
    repo.commit(new_format(1000))
    monkeypatch.setattr(gate, "ROOT", str(tmp_path))
    monkeypatch.setattr(gate, "BASELINES", str(tmp_path / gate.BASELINES_IN_GIT))
    monkeypatch.setattr(gate, "measure", lambda *a, **k: {NAME: 1100})
    repo.commit(new_format(1100), "a rise")
    assert gate.main([]) == 1
    repo.commit(new_format(1100, "slower on purpose"), "its reason")
    assert gate.main([]) == 1     # the commit of the rise still has none
    repo.git("reset", "-q", "--hard", "HEAD~2")
    repo.commit(new_format(1100, "slower on purpose"), "a rise with its reason")
    assert gate.main([]) == 0


@needs_git
def test_without_a_history_the_gate_says_so(tmp_path, monkeypatch):
    repo = Repository(tmp_path / "repo")
    repo.commit(new_format(1000))
    repo.commit(new_format(1100))
    shallow = tmp_path / "shallow"
    subprocess.run(["git", "clone", "-q", "--depth", "1", (tmp_path / "repo").as_uri(),
                    str(shallow)], check=True, env={**os.environ, **GIT_ENV})
    problems, note = gate.history_problems(shallow)
    assert problems == [] and "shallow" in note
    for plain in (tmp_path / "sdist", tmp_path / "repo" / "sdist"):   # alone, or inside a clone
        plain.mkdir()
        problems, note = gate.history_problems(plain)
        assert problems == [] and "not checked" in note


def test_without_git_the_gate_says_so(monkeypatch, tmp_path):
    def missing(*args, **kwargs):
        raise FileNotFoundError("git")

    monkeypatch.setattr(gate.subprocess, "run", missing)
    problems, note = gate.history_problems(tmp_path)
    assert problems == [] and "not checked" in note


def test_the_baselines_file_has_the_reasons_form():
    baselines = gate.read_baselines()
    assert gate.has_reasons(baselines) and set(baselines) == {"instructions"}
    assert set(baselines["instructions"]) == set(gate.WORKLOADS)
    for entry in baselines["instructions"].values():
        assert isinstance(entry, int) or set(entry) == {"count", "reason"} and entry["reason"].strip()
