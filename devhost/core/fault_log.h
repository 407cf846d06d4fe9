#pragma once
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::devhost {

class Plugin;

// A plug-in fault the host caught: a call the real terminal would not forgive
// (unknown handle, wrong thread, unbalanced update, bad argument...).
struct Fault {
    std::string plugin;  // name of the calling plug-in, or "host"
    std::string op;      // the host operation or entry that caught it
    std::string message;
};

std::string describe(const Fault& fault);

// Faults in the order they were caught; callable from any thread.
class FaultLog {
public:
    void record(Fault fault);
    // A fault of `plugin` (the host's own when null) caught in `op`.
    void record(const Plugin* plugin, std::string op, std::string message);
    std::vector<Fault> all() const;
    std::vector<Fault> take();  // returns and forgets them
    size_t count() const;
    // True when a fault of `op` (any op when empty) has `text` in its message.
    bool contains(std::string_view op, std::string_view text) const;
    void set_echo(bool echo);  // print each fault to standard error as it comes

private:
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
    bool echo_ = true;
};

}  // namespace kelvane::devhost
