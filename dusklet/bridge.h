#pragma once
#include "dusklet/login_flow.h"
#include "dusklet/player.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::dusklet {

// One session: connection state, browser login and playback. Shared by the
// registry and every call running on it, so a call that raced with
// sp_bridge_destroy still finds it whole.
class Bridge : public std::enable_shared_from_this<Bridge> {
public:
    explicit Bridge(uint64_t id) : id_(id), login_(connection_) {}
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    uint64_t id() const { return id_; }
    void start() { player_.start(); }

    // Calls running on this bridge, so destroy can name and wait for them.
    void enter_call(std::string_view op);
    void leave_call(std::string_view op);
    const std::atomic<bool>* destroyed_flag() const { return &destroyed_; }

    // Ends the login and playback and waits for their threads, so no callback
    // follows; with `report` set, calls still running are recorded as faults of `op`.
    void shut_down(std::string_view op, bool report);

    int32_t connection_state() const { return connection_.load(); }
    void set_connection_state(int32_t state) { connection_ = state; }
    Player& player() { return player_; }
    LoginFlow& login() { return login_; }

private:
    const uint64_t id_;
    std::atomic<bool> destroyed_{false};
    std::mutex calls_mutex_;
    std::condition_variable calls_done_;
    std::vector<std::string> running_;
    std::atomic<int32_t> connection_{0};
    Player player_;
    LoginFlow login_;
};

}  // namespace kelvane::dusklet
