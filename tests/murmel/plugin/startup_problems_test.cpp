// What keeps murmel from working and would show only as an empty peer list or
// a missing fingerprint (a port the transport cannot open, a vault it cannot
// read) is said once in an error notification that names the cause and what
// to do, and logged as an error, which a host at a terminal shows as it comes.
#include <gmock/gmock.h>

#include "devhost/services/vault.h"
#include "tests/murmel/chat_app_fixture.h"

namespace murmel_test {
namespace {

using kelvane::devhost::LogBook;
using kelvane::devhost::Vault;
using kelvane::devhost::VaultForce;
using kelvane::devhost::VaultOp;
using testing::Contains;
using testing::HasSubstr;

class StartupProblems : public ChatAppTest {
protected:
    std::vector<std::string> errors_logged() {
        std::vector<std::string> lines;
        for (const auto& line : host().service<LogBook>().lines())
            if (line.source == "murmel" && line.level == kelvane::devhost::LogLevel::error)
                lines.push_back(line.message);
        return lines;
    }
};

TEST_F(StartupProblems, PortsTheTransportCannotOpenAreSaidInOneNotification) {
    const std::string udp =
        "Peers cannot find this device, nor it them: UDP port 43890 cannot be opened (bind: in use).";
    const std::string tcp = "No peer can connect: no TCP port can be opened for listening (bind: in use).";
    prepare_transport = [&](ScriptedTransport& t) {
        t.problems = {udp, tcp};
        t.start_result = false;
    };
    start();
    frame();
    frame();
    ASSERT_EQ(notifications().size(), 1u);
    EXPECT_EQ(notifications()[0].level, "error");
    EXPECT_EQ(notifications()[0].message, udp + "\n" + tcp);
    EXPECT_THAT(errors_logged(), Contains(udp));
    EXPECT_THAT(errors_logged(), Contains(tcp));
}

// Without a device identity every session fails and each start keeps its
// history under another id: the user is told why and what to do.
TEST_F(StartupProblems, AVaultThatGivesNoIdentityIsSaidWithTheHostsReason) {
    struct Case {
        const char* name;
        bool seed_stored;  // a first start stored the seed already
        VaultOp failing;
        const char* cause;
        const char* remedy;
    };
    const Case cases[] = {
        {"cannot be read", false, VaultOp::has, "the vault cannot be read",
         "To keep this device's identity, quit, mend the vault as the host's reason says or put back a copy of it, "
         "and start murmel again. To start as a new device instead, quit, move the vault away (the host then makes "
         "a new one) and start murmel again; peers then see a new device and must trust it again."},
        {"seed cannot be kept", false, VaultOp::set, "no device seed could be made and kept in the vault",
         "Once the vault can be written, start murmel again."},
        // Last: from here on the host's vault holds a seed. The vault reads,
        // so waiting for it mends nothing: only a new seed does.
        {"seed cannot be read", true, VaultOp::get, "the device seed in the vault cannot be used",
         "remove the vault's entry peer-security / device_seed (in kelvane-devhost: vault-delete peer-security "
         "device_seed) and start murmel again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host().service<Vault>().clear_forced();
        if (c.seed_stored) {
            start();
            ASSERT_EQ(app().identity().available, 1);
            stop();
        }
        host().service<Vault>().force(c.failing, VaultForce::error);
        const size_t before = notifications().size();
        start();
        EXPECT_EQ(app().identity().available, 0);
        ASSERT_EQ(notifications().size(), before + 1);
        const auto said = notifications().back();
        EXPECT_EQ(said.level, "error");
        EXPECT_THAT(said.message, HasSubstr(std::string("No device identity: ") + c.cause +
                                            " (vault failure injected by the test)."));
        EXPECT_THAT(said.message, HasSubstr(c.remedy));
        EXPECT_THAT(errors_logged(), Contains(said.message));
        stop();
    }
}

TEST_F(StartupProblems, AHostWithoutAVaultIsNoProblemToReport) {
    PluginOptions without;
    without.adjust_table = remove_vault;
    start(without);
    EXPECT_EQ(app().identity().available, 0);
    EXPECT_TRUE(notifications().empty());
    EXPECT_TRUE(errors_logged().empty());
}

}  // namespace
}  // namespace murmel_test
