#pragma once
// alice and bob (NodePair) where alice trusts bob and bob has not decided
// about her yet: what she writes waits at bob, up to his bound; his Trust
// past it ends the session to make it again. With what the tests of that
// gap check.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "murmel/transport/support/transport_node.h"

namespace murmel_testkit {

// Identity seeds for two nodes that give the first the smaller node id, or
// the larger one.
std::pair<uint8_t, uint8_t> seeds_ordered(bool first_smaller);

// Alice trusts bob; bob has no decision about alice (his application has
// written her row as undecided, or not yet). Both connected.
bool connect_undecided(NodePair& p, bool bob_has_row);
// Alice writes `count` texts "m1", "m2", ... before bob answers, more than he
// holds: true once bob has stopped holding them at his bound.
bool write_past_the_bound(NodePair& p, std::vector<uint64_t>& ids, int count);

std::vector<std::string> texts_of(const std::vector<murmel::ChatMessage>& messages);
// prefix + "1", prefix + "2", ... prefix + count.
std::vector<std::string> numbered(const std::string& prefix, int count);
bool all_delivered(const TransportNode& node, const std::vector<uint64_t>& ids);
bool any_delivered(const TransportNode& node, const std::vector<uint64_t>& ids);
// No state of the messages is Failed (a test failure names each one that was).
void expect_never_failed(const TransportNode& node, const std::vector<uint64_t>& ids);
// The messages the node sent again, by its log.
size_t resent_by(const TransportNode& node);

}  // namespace murmel_testkit
