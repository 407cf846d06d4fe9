#pragma once
// A development host with an in-process plug-in named "rivulo", so that code
// of the plug-in can be driven with a real KelvaneHost (configuration, log).
#include <string>
#include <vector>

#include "devhost/host_fixture.h"

namespace kelvane::plugin::rivulo::testing {

class RivuloHostTest : public kelvane::devhost::testing::DevhostTest {
protected:
    // The host object handed to the "rivulo" plug-in (made on first use).
    KelvaneHost* rivulo_host();
    // Replaces the "rivulo" configuration section.
    void set_config(const std::string& json);
    // The host log lines with source "rivulo", each as "INFO text", "WARN text"
    // or "ERROR text", in order.
    std::vector<std::string> rivulo_log() const;

private:
    KelvaneHost* host_object_ = nullptr;
};

}  // namespace kelvane::plugin::rivulo::testing
