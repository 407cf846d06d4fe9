/*
 * Helpers for tests in which alice trusts bob while bob has not decided about her. They connect
 * such a pair, push alice's texts past bob's holding bound, and read back what each node's record
 * kept. The checks read that record: `states_of` gives a message's delivery states in order, and
 * `logs` gives the node's log lines.
 */
#include "murmel/transport/support/undecided_pair.h"

#include <gtest/gtest.h>

namespace murmel_testkit {

std::pair<uint8_t, uint8_t> seeds_ordered(bool first_smaller) {
    // The order comes from comparing the node ids the two seeds actually produce, not the seed
    // values themselves.
    const bool smaller = make_identity(0x11)->identity.node_id < make_identity(0x22)->identity.node_id;
    // Suppose seed 0x11 gives the smaller id and first_smaller is false: smaller differs from
    // first_smaller, so the result is (0x22, 0x11).
    return smaller == first_smaller ? std::make_pair<uint8_t, uint8_t>(0x11, 0x22)
                                    : std::make_pair<uint8_t, uint8_t>(0x22, 0x11);
}

bool connect_undecided(NodePair& p, bool bob_has_row) {
    p.a.trust(p.b);
    // With bob_has_row false, bob keeps no trust entry for alice at all, rather than one marked
    // unknown.
    if (bob_has_row) p.b.trust(p.a, murmel::TrustState::unknown);
    if (!p.a.start() || !p.b.start()) return false;
    return p.pump([&] { return p.a.established_with(p.b) && p.b.established_with(p.a); });
}

bool write_past_the_bound(NodePair& p, std::vector<uint64_t>& ids, int count) {
    for (const std::string& text : numbered("m", count)) ids.push_back(p.a.send_text(p.b, text));
    // The ids are in send order. The wait ends only when bob's record counts that log exactly
    // once.
    return p.pump([&] { return p.b.record.count_logs("reached their bound") == 1; });
}

std::vector<std::string> texts_of(const std::vector<murmel::ChatMessage>& messages) {
    std::vector<std::string> texts;
    for (const auto& m : messages) texts.push_back(text_of(m));
    return texts;
}

std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> list;
    for (int i = 1; i <= count; ++i) list.push_back(prefix + std::to_string(i));
    return list;
}

bool all_delivered(const TransportNode& node, const std::vector<uint64_t>& ids) {
    for (uint64_t id : ids) {
        const std::vector<int32_t> states = node.record.states_of(id);
        // Only the last recorded state counts, so a message with no states at all also fails the
        // check.
        if (states.empty() || states.back() != murmel::kDeliveryDelivered) return false;
    }
    return true;
}

bool any_delivered(const TransportNode& node, const std::vector<uint64_t>& ids) {
    for (uint64_t id : ids) {
        // Any recorded state counts here, not only the last one.
        for (int32_t state : node.record.states_of(id))
            if (state == murmel::kDeliveryDelivered) return true;
    }
    return false;
}

void expect_never_failed(const TransportNode& node, const std::vector<uint64_t>& ids) {
    for (uint64_t id : ids) {
        for (int32_t state : node.record.states_of(id)) EXPECT_NE(state, murmel::kDeliveryFailed) << id;
    }
}

size_t resent_by(const TransportNode& node) {
    size_t resent = 0;
    for (const std::string& line : node.record.logs) {
        const std::string mark = "resent ";
        // `rfind(mark, 0) == 0` is a prefix test. `stoul` reads the leading digits after the mark,
        // so "resent 3" and "resent 2" add up to 5.
        if (line.rfind(mark, 0) == 0) resent += std::stoul(line.substr(mark.size()));
    }
    return resent;
}

}  // namespace murmel_testkit
