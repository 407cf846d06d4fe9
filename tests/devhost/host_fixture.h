#pragma once
// The base of every test that runs a plug-in inside the devhost:
//
//   class MyPluginTest : public kelvane::devhost::testing::DevhostTest {};
//   TEST_F(MyPluginTest, Opens) {
//       Plugin& p = load("murmel.so");          // from the build's plug-in folder
//       host().calls().create_panel(p);
//       WidgetHandle send = find_by_text(host(), "Send", WidgetKind::button);
//       EXPECT_TRUE(user().click(send));
//   }
//
// Each test gets a fresh host (with the options set before the first host()
// call). After the test, every fault the host caught fails it, unless the test
// took it with expect_fault().
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devhost/core/host.h"
#include "devhost/ops/service_catalogue.h"
#include "devhost/user/finders.h"
#include "devhost/user/tree_dump.h"
#include "devhost/user/user_actions.h"

namespace kelvane::devhost::testing {

// A plug-in with no callbacks, for a test that adds one to the host's roster
// itself and drives the host's operations on its behalf.
inline constexpr PluginDescriptor kNoCallbacks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

class DevhostTest : public ::testing::Test {
protected:
    HostOptions options;  // change before the first host() call

    Host& host() {
        if (!host_) {
            HostOptions o = options;
            o.echo_faults = false;  // reported by TearDown instead
            host_ = std::make_unique<Host>(service_catalogue(), o);
            user_ = std::make_unique<UserActions>(*host_);
        }
        return *host_;
    }
    UserActions& user() {
        host();
        return *user_;
    }

    // Loads a plug-in from the build's plug-in folder (or a path with a '/').
    Plugin& load(const std::string& file, const PluginOptions& plugin_options = {}) {
        std::string path = file.find('/') == std::string::npos ? std::string(KELVANE_PLUGIN_DIR) + "/" + file : file;
        std::string error;
        Plugin* p = host().roster().load(path, plugin_options, &error);
        if (!p) {
            ADD_FAILURE() << error;
            std::abort();  // nothing sensible can follow in the test
        }
        return *p;
    }

    // Takes the faults of `op` whose message holds `text`; fails when there is none.
    void expect_fault(const std::string& op, const std::string& text) {
        bool found = false;
        std::vector<Fault> keep;
        for (Fault& f : host().faults().take()) {
            if (f.op == op && f.message.find(text) != std::string::npos) found = true;
            else keep.push_back(std::move(f));
        }
        for (Fault& f : keep) host().faults().record(std::move(f));
        EXPECT_TRUE(found) << "no fault of " << op << " containing \"" << text << "\"";
    }

    void TearDown() override {
        if (!host_) return;
        // Shut the plug-ins down first: faults of shutdown count too.
        for (Plugin* p : host_->roster().all()) host_->roster().unload(*p);
        for (const Fault& f : host_->faults().all()) ADD_FAILURE() << "host fault: " << describe(f);
        user_.reset();
        host_.reset();
    }

private:
    std::unique_ptr<Host> host_;
    std::unique_ptr<UserActions> user_;
};

}  // namespace kelvane::devhost::testing
