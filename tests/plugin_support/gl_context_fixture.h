#pragma once
// Tests of the GL helpers: the development host's headless context, made once
// per suite and current in every test, which must leave no GL error behind.
#include <glad/gl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devhost/base/gl_context.h"

namespace kelvane::testing {

class GlContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        context() = devhost::GlContext::create(&error);
        ASSERT_NE(context(), nullptr) << "no headless GL context: " << error;
    }
    static void TearDownTestSuite() { context().reset(); }
    void SetUp() override {
        ASSERT_NE(context(), nullptr);
        ASSERT_TRUE(context()->make_current());
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    static std::unique_ptr<devhost::GlContext>& context() {
        static std::unique_ptr<devhost::GlContext> made;
        return made;
    }
};

}  // namespace kelvane::testing
