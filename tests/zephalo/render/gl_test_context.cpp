/*
 * Gives tests one headless GL context, made on the first call and kept; while it cannot be made,
 * each call adds a failure and returns null.
 */
#include "tests/zephalo/render/gl_test_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kelvane::tests {

devhost::GlContext* test_gl_context() {
    static std::string error;
    static std::unique_ptr<devhost::GlContext> context = devhost::GlContext::create(&error);
    if (!context) ADD_FAILURE() << "no headless GL context: " << error;
    return context.get();
}

}  // namespace kelvane::tests
