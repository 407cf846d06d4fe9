#include "tests/rivulo/panel/panel_fixture.h"
