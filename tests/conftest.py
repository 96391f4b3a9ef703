import os

import pytest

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
