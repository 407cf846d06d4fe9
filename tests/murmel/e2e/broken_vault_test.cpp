// A vault others can read is refused by the host, so murmel has no device
// identity: every session would fail and each start would keep its history
// under another id. The user is told once, in an error notification that
// names the cause and what to do, and the log has it as an error.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "murmel/e2e/e2e_fixture.h"

namespace murmel_e2e {
namespace {

using testing::HasSubstr;

TEST_F(TwoHosts, AVaultOthersCanReadIsSaidOnceWithItsCause) {
    const std::string profile = dir_.path() + "/alice/profile";
    std::filesystem::create_directories(profile);
    const std::string vault = profile + "/vault.json";
    std::ofstream(vault) << "[]\n";
    ASSERT_EQ(::chmod(vault.c_str(), 0644), 0);

    DevhostPeer& a = start_alice();
    const std::string said = a.notifications();
    EXPECT_EQ(count_of(said, "No device identity"), 1) << said;
    EXPECT_THAT(said, HasSubstr("error"));
    EXPECT_THAT(said, HasSubstr("No device identity: the vault cannot be read ("));
    EXPECT_THAT(said, HasSubstr(vault));
    EXPECT_THAT(said, HasSubstr("Repair the vault, then start murmel again."));
    EXPECT_THAT(a.log(), HasSubstr("ERROR [murmel] No device identity: the vault cannot be read")) << a.transcript();
    stop(alice_);
}

}  // namespace
}  // namespace murmel_e2e
