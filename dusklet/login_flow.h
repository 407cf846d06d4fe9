#pragma once
#include "dusklet/loopback_listener.h"
#include "dusklet/secret_text.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kelvane::dusklet {

// The browser login of one bridge: a page address with a random state, a
// loopback listener waiting for the browser's visit, and the outcome the poll
// hands out once. A second start replaces a login still in progress.
class LoginFlow {
public:
    explicit LoginFlow(std::atomic<int32_t>& connection) : connection_(connection) {}
    ~LoginFlow() { stop(); }
    LoginFlow(const LoginFlow&) = delete;
    LoginFlow& operator=(const LoginFlow&) = delete;

    // 0 with the address for the browser in `url`; -1 with a message.
    int32_t start(uint32_t port, size_t url_capacity, std::string& url, std::string& error);
    // 0 pending; 1 approved, the credentials moved to `credentials`; -1 failed.
    // Every result but 0 ends the login.
    int32_t poll(size_t credentials_capacity, SecretText& credentials, std::string& error);
    // Decides a pending login as if the browser had visited its address.
    bool finish();
    void stop();

private:
    enum class Outcome { idle, pending, approved, denied, timed_out };

    HttpReply on_request(std::string_view method, std::string_view target);
    void decide_locked();
    bool expired_locked();
    void end_listener();

    std::mutex op_mutex_;  // one start, poll or stop at a time; guards listener_
    std::unique_ptr<LoopbackListener> listener_;

    std::mutex mutex_;  // shared with the listener's thread
    Outcome outcome_ = Outcome::idle;
    std::string state_;
    int64_t deadline_ms_ = 0;
    int64_t timeout_ms_ = 0;
    std::string message_;
    SecretText credentials_;
    std::atomic<int32_t>& connection_;
};

}  // namespace kelvane::dusklet
