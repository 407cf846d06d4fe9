#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::dusklet {

// A misuse the bridge caught and survived: the call it happened in returned a
// safe result instead of crashing.
struct Fault {
    std::string op;  // the function that caught it
    std::string message;
};

// Faults in the order they were caught; callable from any thread.
class FaultLog {
public:
    void record(Fault fault);
    std::vector<Fault> all() const;
    size_t count() const;
    // True when a fault of `op` (any op when empty) has `text` in its message.
    bool contains(std::string_view op, std::string_view text) const;
    void clear();
    void set_echo(bool echo);  // print each fault to standard error as it comes

private:
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
    bool echo_ = true;
};

}  // namespace kelvane::dusklet
