// A vault the host cannot read leaves murmel without a device identity: every
// session would fail and each start would keep its history under another id.
// The user is told once, in an error notification that says what is wrong
// with the vault as what it is, and how to mend it where the host knows; the
// log has it as an error.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "murmel/e2e/e2e_fixture.h"
#include "tests/support/param_name.h"

namespace murmel_e2e {
namespace {

using testing::HasSubstr;

// A uid no file of this machine's users has.
constexpr uid_t kOtherUser = 4242;

struct BrokenVault {
    const char* name;
    const char* text;  // the file's content; null: a folder
    mode_t mode;
    bool other_owner;
    // What the host says of it, after its path.
    std::string reason;
};

class BrokenVaults : public TwoHosts, public testing::WithParamInterface<BrokenVault> {};

TEST_P(BrokenVaults, AreSaidOnceAsWhatTheyAre) {
    const BrokenVault& c = GetParam();
    const std::string profile = dir_.path() + "/alice/profile";
    std::filesystem::create_directories(profile);
    const std::string vault = profile + "/vault.json";
    if (c.text == nullptr) {
        ASSERT_EQ(::mkdir(vault.c_str(), c.mode), 0);
    } else {
        std::ofstream(vault) << c.text;
        ASSERT_EQ(::chmod(vault.c_str(), c.mode), 0);
    }
    if (c.other_owner && ::chown(vault.c_str(), kOtherUser, kOtherUser) != 0) {
        ASSERT_EQ(errno, EPERM);
        GTEST_SKIP() << "only root can give a file to another user; "
                        "PrivateFiles.ARefusalSaysWhatTheFileIs covers the classification";
    }
    std::string reason = c.reason;
    if (c.other_owner) reason += std::to_string(::geteuid()) + ")";
    // The host's fix (here for a file open to others) names the file again.
    const size_t fix = reason.find("PATH");
    if (fix != std::string::npos) reason.replace(fix, 4, vault);

    DevhostPeer& a = start_alice();
    const std::string said = a.notifications();
    EXPECT_EQ(count_of(said, "No device identity"), 1) << said;
    EXPECT_THAT(said, HasSubstr("error"));
    EXPECT_THAT(said, HasSubstr("No device identity: the vault cannot be read (vault unavailable: " + vault + reason +
                                "). Peers cannot verify this device"));
    // What to do: waiting for the vault mends nothing.
    EXPECT_THAT(said, HasSubstr("To keep this device's identity, quit, mend the vault as the host's reason says or put "
                                "back a copy of it, and start murmel again. To start as a new device instead, quit, "
                                "move the vault away (the host then makes a new one) and start murmel again"));
    EXPECT_THAT(a.log(), HasSubstr("ERROR [murmel] No device identity: the vault cannot be read")) << a.transcript();
    stop(alice_);
}

INSTANTIATE_TEST_SUITE_P(
    Vaults, BrokenVaults,
    testing::Values(BrokenVault{"open to others", "{\"entries\":[]}", 0644, false,
                                " is not a private file of this user (expected mode 0600); to use it: chmod 600 PATH"},
                    BrokenVault{"a folder", nullptr, 0700, false, " is a folder, not a file"},
                    BrokenVault{"another user's", "{\"entries\":[]}", 0600, true,
                                " belongs to another user (uid 4242), not to this one (uid "},
                    BrokenVault{"empty", "", 0600, false, " is empty, not a vault file"},
                    BrokenVault{"not a vault", "[]\n", 0600, false, " is not a vault file"}),
    [](const testing::TestParamInfo<BrokenVault>& param_info) {
        return kelvane::test_support::param_name(param_info.param.name);
    });

}  // namespace
}  // namespace murmel_e2e
