"""The rules of CPython on Windows that the test suite meets there, for a run on Linux
(tools/windows/rules.sh puts this folder on PYTHONPATH, so that every interpreter the tests
start loads it too):

- file names and arguments are decoded and encoded as UTF-8 with "surrogatepass", so that
  os.fsdecode() of bytes that are not UTF-8 raises instead of giving lone surrogates;
- the interpreter has none of the _test* extension modules, as in the CPython that
  cibuildwheel installs on Windows (python.org's NuGet package), nor the test package.

The platform stays Linux: what only Windows itself does is not simulated.
"""

import importlib.machinery
import os
import sys

_ENCODING, _ERRORS = "utf-8", "surrogatepass"


def _fsencode(filename):
    filename = os.fspath(filename)
    return filename.encode(_ENCODING, _ERRORS) if isinstance(filename, str) else filename


def _fsdecode(filename):
    filename = os.fspath(filename)
    return filename.decode(_ENCODING, _ERRORS) if isinstance(filename, bytes) else filename


os.fsencode, os.fsdecode = _fsencode, _fsdecode
sys.getfilesystemencodeerrors = lambda: _ERRORS


class _WithoutTestModules(importlib.machinery.PathFinder):
    """The path finder, finding no _test* module and no test package."""

    @classmethod
    def find_spec(cls, name, path=None, target=None):
        if name.startswith("_test") or name == "test" or name.startswith("test."):
            return None
        return super().find_spec(name, path, target)


sys.meta_path[sys.meta_path.index(importlib.machinery.PathFinder)] = _WithoutTestModules
