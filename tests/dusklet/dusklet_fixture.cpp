/*
 * Shared fixture for the dusklet tests: SetUp resets the control state, and new_bridge and
 * connected_bridge record each bridge they create in bridges_. TearDown destroys the recorded
 * bridges, checks for leaks, fails on any fault not yet taken, and resets again. A test that
 * destroys a bridge itself calls forget first, so TearDown does not destroy it a second time.
 * expect_faults takes the faults it expects, so TearDown does not report them.
 */
#include "tests/dusklet/dusklet_fixture.h"
#include "tests/support/dusklet_faults.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace dusklet_test {

std::string fixture_catalogue_path() {
    return DUSKLET_TEST_CATALOGUE;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> take_faults() {
    return kelvane::test_support::take_dusklet_faults();
}

void DuskletTest::SetUp() {
    dusklet_control_reset();
}

void DuskletTest::TearDown() {
    // The remaining bridges are destroyed before the leak check so that they do not count as
    // leaks.
    for (sp_bridge* b : bridges_) sp_bridge_destroy(b);
    bridges_.clear();
    EXPECT_EQ(dusklet_control_check_leaks(), 0);
    for (const std::string& f : take_faults()) ADD_FAILURE() << "unexpected dusklet fault: " << f;
    dusklet_control_reset();
}

void DuskletTest::use_catalogue(const std::string& json) {
    // An empty argument selects the fixture file, so an empty catalogue text can never be loaded
    // through this helper.
    std::string text = json.empty() ? read_file(fixture_catalogue_path()) : json;
    char error[512] = {};
    // A failing ASSERT here ends only this helper, not the calling test.
    ASSERT_EQ(dusklet_control_set_catalogue(text.c_str(), error, sizeof error), 0) << error;
}

sp_bridge* DuskletTest::new_bridge() {
    char error[512] = {};
    sp_bridge* b = sp_bridge_create(error, sizeof error);
    EXPECT_NE(b, nullptr) << error;
    // Only bridges that were actually created are recorded for TearDown.
    if (b != nullptr) bridges_.push_back(b);
    return b;
}

sp_bridge* DuskletTest::connected_bridge() {
    sp_bridge* b = new_bridge();
    char credentials[256] = {};
    EXPECT_EQ(dusklet_control_issue_credentials(credentials, sizeof credentials), 0);
    char error[512] = {};
    EXPECT_EQ(sp_auth_login_with_credentials(b, credentials, error, sizeof error), 0) << error;
    return b;
}

void DuskletTest::forget(sp_bridge* bridge) {
    bridges_.erase(std::remove(bridges_.begin(), bridges_.end(), bridge), bridges_.end());
}

// Each part must be found after the end of the previous one, and the match is anchored at neither
// end. For "ab*cd" against "xab12cd", "ab" ends at 3 and "cd" is then found at 5, giving true.
bool matches_pattern(const std::string& text, const std::string& pattern) {
    size_t at = 0, from = 0;
    while (true) {
        size_t star = pattern.find('*', from);
        std::string part = pattern.substr(from, star == std::string::npos ? std::string::npos : star - from);
        size_t found = text.find(part, at);
        if (found == std::string::npos) return false;
        at = found + part.size();
        if (star == std::string::npos) return true;
        from = star + 1;
    }
}

void DuskletTest::expect_faults(const std::vector<std::string>& patterns) {
    std::vector<std::string> faults = take_faults();
    // The faults are already taken, so a count mismatch stops here and TearDown does not report
    // them again.
    ASSERT_EQ(faults.size(), patterns.size()) << ::testing::PrintToString(faults);
    for (size_t i = 0; i < patterns.size(); ++i) {
        EXPECT_TRUE(matches_pattern(faults[i], patterns[i])) << faults[i] << " does not match " << patterns[i];
    }
}

}  // namespace dusklet_test
