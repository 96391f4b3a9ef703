"""The repository's Markdown documents: every Python block runs and gives what it shows, the
type-hints example type-checks, every code block says its language, every relative link and
#anchor leads somewhere, and README.md, the package's long description, has none."""

import ast
import doctest
import json
import re
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
# Fence languages: Python blocks run here, JSON blocks are parsed; the others are shown only.
LANGUAGES = {"python", "json", "sh", "bat", "text"}
FENCE = re.compile(r"^\s*```(.*)$")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*(\S+)")
HTML_LINK = re.compile(r"""\b(?:href|src)\s*=\s*["']([^"']+)""")
SCHEME = re.compile(r"[a-z][a-z0-9+.-]*:")
CODE_SPAN = re.compile(r"(`+).*?\1")


def in_clone():
    """Whether ROOT is the top of a git clone (else an unpacked sdist, or a copy)."""
    try:
        proc = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--show-toplevel"],
                              capture_output=True, text=True, timeout=60)
    except OSError:
        return False
    return proc.returncode == 0 and Path(proc.stdout.strip()).resolve() == ROOT


def documents():
    """The Markdown files of the repository: in a clone those git tracks or would track (not
    ignored), elsewhere every one outside the build trees and hidden folders."""
    if CLONE:
        proc = subprocess.run(
            ["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others", "--exclude-standard", "--", "*.md"],
            capture_output=True, text=True, check=True, timeout=60,
        )
        found = {ROOT / name for name in proc.stdout.split("\0") if name}
    else:
        left_out = {"build", "dist", "wheelhouse"}
        found = {p for p in ROOT.rglob("*.md")
                 if not any(part.startswith(".") or part in left_out for part in p.relative_to(ROOT).parts[:-1])}
    return sorted(p for p in found if p.is_file())


class Document:
    """A Markdown file read into its fenced blocks, its headings' anchors and its links."""

    def __init__(self, path):
        self.path = path
        self.name = path.relative_to(ROOT).as_posix() if path.is_relative_to(ROOT) else path.name
        self.blocks = []  # (language, line number of the first line of code, code)
        self.anchors = set()
        self.links = []  # (line number, target)
        fence = None
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            opening = FENCE.match(line)
            if fence is not None:
                if opening and not opening.group(1).strip():
                    self.blocks.append((fence[0], fence[1], "".join(fence[2])))
                    fence = None
                else:
                    fence[2].append(line + "\n")
            elif opening:
                fence = (opening.group(1).strip(), number + 1, [])
            else:
                heading = HEADING.match(line)
                if heading:
                    self.anchors.add(self.unique_anchor(anchor(heading.group(2))))
                prose = CODE_SPAN.sub("", line)
                self.links += [(number, target) for pattern in (LINK, REFERENCE, HTML_LINK)
                               for target in pattern.findall(prose)]
        assert fence is None, f"{self.name}:{fence[1] - 1}: a code block that is never closed"

    def unique_anchor(self, slug):
        # A heading that repeats an earlier one gets -1, -2, ... as on GitHub.
        taken, n = slug, 0
        while taken in self.anchors:
            n += 1
            taken = f"{slug}-{n}"
        return taken

    def python(self):
        return [(line, code) for language, line, code in self.blocks if language == "python"]


def anchor(heading):
    """The #anchor GitHub gives a heading: lower case, punctuation dropped, spaces as '-'."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link's text stays
    return re.sub(r"[^\w\- ]", "", text.lower()).replace(" ", "-")


CLONE = in_clone()
DOCUMENTS = [Document(path) for path in documents()]
BY_NAME = {doc.name: doc for doc in DOCUMENTS}
DOCTESTS = [(doc, line, code) for doc in DOCUMENTS for line, code in doc.python() if code.startswith(">>>")]
SCRIPTS = [(doc, line, code) for doc in DOCUMENTS for line, code in doc.python() if ">>>" not in code]


def test_every_block_is_found_and_every_python_block_is_checked():
    assert {"README.md", "CONTRIBUTING.md", "CHANGELOG.md", "bench/README.md"} <= set(BY_NAME)
    assert len([d for d in DOCTESTS if d[0].name == "README.md"]) >= 4
    # A Python block that is neither a doctest nor the type-hints script would go unchecked:
    # show what a block gives as a doctest.
    assert [(doc.name, "TYPE_CHECKING" in code) for doc, _, code in SCRIPTS] == [("README.md", True)]
    assert len(DOCTESTS) + len(SCRIPTS) == sum(len(doc.python()) for doc in DOCUMENTS)


@pytest.mark.parametrize("doc", DOCUMENTS, ids=[doc.name for doc in DOCUMENTS])
def test_every_code_block_names_a_known_language(doc):
    # An unnamed block could hold Python that nothing runs.
    wrong = [(line - 1, language) for language, line, _ in doc.blocks if language not in LANGUAGES]
    assert wrong == []


class LiteralChecker(doctest.OutputChecker):
    """Output that shows one Python literal is compared as the value it shows, in its repr, so
    that a long result may be wrapped over lines while every space inside a string, the order
    of a dict's keys and the type of each value still count; other output is compared exactly."""

    def check_output(self, want, got, optionflags):
        try:
            return repr(ast.literal_eval(want)) == repr(ast.literal_eval(got))
        except (ValueError, TypeError, SyntaxError, MemoryError, RecursionError):
            return super().check_output(want, got, optionflags)


@pytest.mark.parametrize("doc, line, code", DOCTESTS, ids=[f"{doc.name}:{line}" for doc, line, _ in DOCTESTS])
def test_doctest(doc, line, code):
    # Each block stands on its own (its own imports).
    test = doctest.DocTestParser().get_doctest(code, {}, f"{doc.name}:{line}", str(doc.path), line - 1)
    report = []
    runner = doctest.DocTestRunner(checker=LiteralChecker())
    runner.run(test, out=report.append, clear_globs=True)
    assert runner.failures == 0, "".join(report)


JSON_BLOCKS = [(doc, line, code) for doc in DOCUMENTS for language, line, code in doc.blocks if language == "json"]


@pytest.mark.parametrize("doc, line, code", JSON_BLOCKS, ids=[f"{doc.name}:{line}" for doc, line, _ in JSON_BLOCKS])
def test_json_block_parses(doc, line, code):
    json.loads(code)


def test_type_hints_example_passes_strict_mypy_and_does_what_the_readme_says(mypy_env, tmp_path):
    doc, line, code = SCRIPTS[0]
    example = tmp_path / "readme_example.py"
    example.write_text(code, encoding="utf-8")
    proc = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-error-summary", str(example)],
        capture_output=True, text=True, env=mypy_env, cwd=tmp_path, timeout=300,
    )
    assert proc.returncode == 0, f"{doc.name}:{line}\n{proc.stdout}{proc.stderr}"

    run = subprocess.run(
        [sys.executable, "-c",
         "import readme_example; readme_example.run('Hello, comma. Stop listening.', {'comma': ','})"],
        capture_output=True, text=True, cwd=tmp_path, timeout=60,
    )
    assert (run.returncode, run.stderr) == (0, "")
    assert run.stdout.splitlines() == [
        "type 'Hello '", "type ','", "type ' '", "execute stop_mic stop_key",
    ]


@pytest.mark.parametrize("heading, expected", [
    ("Real speech: `--audio`", "real-speech---audio"),
    ("The engine's own tests", "the-engines-own-tests"),
    ('`process_text(text, word_to_symbol, engine="google")`', "process_texttext-word_to_symbol-enginegoogle"),
    ("Запятая и точка", "запятая-и-точка"),
    ("See [the guide](CONTRIBUTING.md)", "see-the-guide"),
])
def test_anchor_is_githubs(heading, expected):
    assert anchor(heading) == expected


def link_errors(doc):
    """The links of a document that lead nowhere: (line, target, what is wrong)."""
    errors = []
    for line, target in doc.links:
        if SCHEME.match(target):  # https:, mailto:: not checked here
            continue
        path, _, fragment = target.partition("#")
        linked = (doc.path.parent / path).resolve() if path else doc.path
        if not linked.exists() or not linked.is_relative_to(ROOT):
            errors.append((line, target, "no such file in the repository"))
            continue
        if fragment:
            name = linked.relative_to(ROOT).as_posix()
            if name not in BY_NAME:
                errors.append((line, target, "an anchor in a file that is not a document"))
            elif fragment not in BY_NAME[name].anchors:
                errors.append((line, target, f"no heading of {name} has this anchor"))
    return errors


@pytest.mark.skipif(not CLONE, reason="an sdist leaves out some of the files the documents link to")
@pytest.mark.parametrize("doc", DOCUMENTS, ids=[doc.name for doc in DOCUMENTS])
def test_every_relative_link_and_anchor_resolves(doc):
    assert link_errors(doc) == []


def relative_links(doc):
    return [(line, target) for line, target in doc.links if not SCHEME.match(target)]


def test_readme_has_no_relative_link():
    # The package index shows README.md as the long description, where a link to another file
    # of the repository, or to an #anchor, leads nowhere.
    assert relative_links(BY_NAME["README.md"]) == []


def test_relative_links_are_found_in_every_form(tmp_path):
    page = tmp_path / "page.md"
    page.write_text("See [the guide](CONTRIBUTING.md), [a part](#part) and [an index](https://pypi.org/).\n"
                    "[ref]: bench/README.md\n"
                    '<a href="demo/README.md">the demo</a> `[not a link](x.md)`\n'
                    "```text\n[in a block](y.md)\n```\n", encoding="utf-8")
    assert relative_links(Document(page)) == [(1, "CONTRIBUTING.md"), (1, "#part"), (2, "bench/README.md"),
                                              (3, "demo/README.md")]
