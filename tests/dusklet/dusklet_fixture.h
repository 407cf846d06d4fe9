#pragma once
// Shared frame of the dusklet stand-in's tests: a clean stand-in per test, and
// no fault left unexplained at the end.
#include "dusklet/dusklet.h"
#include "dusklet/dusklet_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dusklet_test {

// The fixture catalogue file (tests/dusklet/catalogue.json).
std::string fixture_catalogue_path();
std::string read_file(const std::string& path);

// True when the parts of `pattern` between its '*'s are found in `text` in order.
bool matches_pattern(const std::string& text, const std::string& pattern);

// All faults recorded so far, as "function: message", and forgets them.
std::vector<std::string> take_faults();

class DuskletTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the fixture catalogue (or `json`) through the control call.
    void use_catalogue(const std::string& json = {});
    // A bridge that logged in with issued credentials; destroyed by TearDown
    // unless the test destroyed it (then call forget()).
    sp_bridge* connected_bridge();
    sp_bridge* new_bridge();
    void forget(sp_bridge* bridge);
    // Expects exactly these faults, in order, and forgets them. Each pattern is
    // found in its fault's text; a '*' in it stands for any text.
    void expect_faults(const std::vector<std::string>& patterns);

    std::vector<sp_bridge*> bridges_;
};

}  // namespace dusklet_test
