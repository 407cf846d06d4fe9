// A visitor of one handler per alternative: each alternative reaches the
// handler of its own type, and one without a handler of its own is refused at
// compile time, also when a handler it would convert to exists.

#include "plugin_support/overloaded.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>

namespace {

struct Ping {
    int id = 0;
};
struct Pong {
    int id = 0;
};
// Converts to Ping: a visitor must still not take it for one.
struct LatePing {
    operator Ping() const { return Ping{id}; }
    int id = 0;
};

constexpr auto kPingHandler = [](const Ping& ping) { return "ping " + std::to_string(ping.id); };
constexpr auto kPongHandler = [](const Pong& pong) { return "pong " + std::to_string(pong.id); };
using PingPongVisitor = decltype(kelvane::Overloaded{kPingHandler, kPongHandler});

static_assert(std::is_invocable_v<PingPongVisitor, const Ping&>);
static_assert(std::is_invocable_v<PingPongVisitor, const Pong&>);
static_assert(!std::is_invocable_v<PingPongVisitor, const LatePing&>);
static_assert(!std::is_invocable_v<PingPongVisitor, const int&>);

TEST(Overloaded, EachAlternativeReachesTheHandlerOfItsOwnType) {
    const kelvane::Overloaded visitor{kPingHandler, kPongHandler};
    const std::variant<Ping, Pong> messages[] = {Ping{1}, Pong{2}};
    EXPECT_EQ(std::visit(visitor, messages[0]), "ping 1");
    EXPECT_EQ(std::visit(visitor, messages[1]), "pong 2");
}

}  // namespace
