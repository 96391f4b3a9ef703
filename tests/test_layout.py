"""The sources' folders depend one way, in the order of LAYERS, and the matching engine in
scan/ works on code points alone: no Python object in its interface, and of Python.h only the
character database, in one header."""

import pathlib
import re

import pytest

SRC = pathlib.Path(__file__).resolve().parent.parent / "src"
# The folders of src/, each a layer that may include only from itself and the layers before
# it; the folders of one layer (reuse and the Whisper clean-up, the two bodies) include
# nothing of each other.
LAYERS = [{"common"}, {"scan"}, {"strings"}, {"reuse", "whisper"}, {"text", "actions"}, {"module"}]
FOLDERS = [folder for layer in LAYERS for folder in sorted(layer)]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)

pytestmark = pytest.mark.skipif(not SRC.is_dir(), reason="the sources are not beside the tests")


def sources(folder):
    return sorted(p for p in (SRC / folder).iterdir() if p.suffix in (".cpp", ".hpp"))


def test_every_folder_is_a_layer():
    assert sorted(p.name for p in SRC.iterdir() if p.is_dir()) == sorted(FOLDERS)


def layer_of(folder):
    return next(k for k, layer in enumerate(LAYERS) if folder in layer)


@pytest.mark.parametrize("folder", FOLDERS)
def test_no_file_includes_one_from_a_higher_folder(folder):
    allowed = {folder}.union(*LAYERS[: layer_of(folder)])
    wrong = [(p.name, used) for p in sources(folder)
             for used in INCLUDE.findall(p.read_text(encoding="utf-8")) if used not in allowed]
    assert wrong == []


def test_engine_holds_no_python_object():
    for path in sources("scan"):
        text = path.read_text(encoding="utf-8")
        assert "PyObject" not in text, path.name
        if path.name != "char_database.hpp":
            assert not re.search(r"#\s*include\s+<Python\.h>", text), path.name
            assert not re.search(r"\bPy[A-Z_]\w*", text), path.name
