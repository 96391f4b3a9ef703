// The matching engine's own tests (doctest). No interpreter is started: the engine asks
// libpython only for its Unicode character database.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
