#pragma once
// A ChatApp in the stand-in host over the real transport: it finds peers on a
// UDP port held for the case and broadcasts only on loopback, and the case
// reaches the transport itself (its sessions, discovery and listening port).

#include <memory>

#include "murmel/transport/lan_transport_impl.h"
#include "tests/murmel/chat_app_fixture.h"
#include "tests/support/held_ports.h"

namespace murmel_test {

class LoopbackChatApp : public ChatAppTest {
protected:
    LoopbackChatApp() : broadcast_("KELVANE_MURMEL_BROADCAST", "127.255.255.255") {}

    // Starts the app on its real transport.
    void SetUp() override {
        make_transport = [this]() -> std::unique_ptr<LanTransport> {
            LanTransportOptions options;
            options.discovery_port = udp_.port();
            auto transport = create_lan_transport(options);
            real_ = transport.get();
            return transport;
        };
        start();
        ASSERT_NE(real_, nullptr);
        ASSERT_TRUE(real_->started());
    }

    ScopedEnv broadcast_;
    kelvane::test_support::HeldUdpPort udp_;
    LanTransportImpl* real_ = nullptr;
};

}  // namespace murmel_test
