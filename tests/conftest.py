import os

import pytest
from hypothesis import Phase, settings

# Mutation runs (tools/mutation/mutants.py) only need to know whether a test fails: the same
# examples on every run, no example database and no shrinking, which can take minutes
# on a long failing input. DICTATION_TEXT_HYPOTHESIS_PROFILE=mutants selects it.
settings.register_profile(
    "mutants",
    phases=[Phase.explicit, Phase.reuse, Phase.generate],
    database=None,
    derandomize=True,
)
if os.environ.get("DICTATION_TEXT_HYPOTHESIS_PROFILE"):
    settings.load_profile(os.environ["DICTATION_TEXT_HYPOTHESIS_PROFILE"])

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


@pytest.fixture(scope="session")
def mypy_env(request, tmp_path_factory):
    """Environment that makes mypy read the repository's stub, with a cache kept between runs."""
    if getattr(request.config, "cache", None) is not None:
        cache = request.config.cache.mkdir("mypy")
    else:  # -p no:cacheprovider
        cache = tmp_path_factory.mktemp("mypy-cache")
    env = dict(os.environ, MYPYPATH=ROOT, MYPY_CACHE_DIR=str(cache))
    env.pop("MYPY_CONFIG_FILE_DIR", None)
    return env
