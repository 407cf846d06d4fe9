#pragma once
#include "devhost/base/gl_context.h"

namespace kelvane::tests {

// The test binary's headless GL context (the development host's), made once
// and kept for the whole run; null with a test failure when none can be made.
devhost::GlContext* test_gl_context();

}  // namespace kelvane::tests
