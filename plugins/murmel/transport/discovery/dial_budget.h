#pragma once
// The dials an address may draw within a minute, whatever node ids it
// announces: at most kDialsPerMinute count for each address (its IP), and a
// dial counts unless the peer answers it. A peer answers when the session is
// established: while it stands, and for good once it lasted the steady
// time, its dial no longer counts; one that ends sooner counts again. So
// hosts that share an IP (containers, several murmel instances on one
// machine) are all dialled at once, as each session they answer gives its
// dial back, while a stranger who makes a new identity for each session,
// completes its handshake or not, and leaves, draws kDialsPerMinute a minute
// from its address however many ids it announces. Owns each address's open
// minute and the dials counted in it; whether a dial is made, and what to
// say, is the caller's.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvane::plugin::murmel {

class DialBudget {
public:
    static constexpr size_t kDialsPerMinute = 20;
    static constexpr double kWindowSeconds = 60.0;

    // `steady_seconds`: how long a session must last for its dial to stay
    // given back once it ended.
    explicit DialBudget(double steady_seconds) : steady_seconds_(steady_seconds) {}

    struct Verdict {
        bool granted = false;
        // Refused: the dials refused in the address's minute so far, this one included.
        size_t refused = 0;
    };
    // Whether `node` may be dialled at `address` now; when it may, the dial counts.
    Verdict take(const std::string& address, uint64_t node, double now);
    // A session with the peer is established at `now`: its dial, if it was
    // counted, is given back.
    void answered(uint64_t node, double now);
    // The peer's session ended at `now`: unless it lasted, its dial counts again.
    void ended(uint64_t node, double now);

    struct Closed {
        std::string address;
        size_t refused = 0;
    };
    // Forgets the minutes over by `now`; those with dials refused are handed
    // back, for their count to be said once.
    std::vector<Closed> forget_closed(double now);
    void clear();

    // The dials counted in the address's open minute; 0 without one.
    size_t counted(const std::string& address) const;

private:
    struct Window {
        double opened_at = 0.0;
        size_t counted = 0;
        size_t refused = 0;
    };
    // The peer's last dial, in its address's minute.
    struct Dial {
        std::string address;
        double window_opened_at = 0.0;
        bool counts = true;
        double answered_at = -1.0;  // -1: not answered
    };
    // The window the dial was counted in, while it is still open.
    Window* window_of(const Dial& dial);

    double steady_seconds_;
    std::map<std::string, Window> windows_;
    std::unordered_map<uint64_t, Dial> dials_;
};

}  // namespace kelvane::plugin::murmel
