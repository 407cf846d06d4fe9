/*
 * Runs a browser login. Start draws a random state, opens a loopback listener and builds the
 * address to visit; the listener thread's visit, or finish, decides the login under mutex_; poll
 * reports the outcome once and resets to idle. op_mutex_ serialises start, poll and stop and
 * guards the listener, while mutex_ guards the outcome shared with the listener thread. The
 * listener is ended only with mutex_ released, since its thread takes mutex_ in both of its
 * callbacks.
 */
#include "dusklet/login_flow.h"

#include "dusklet/credentials.h"
#include "dusklet/dusklet.h"
#include "dusklet/hex.h"
#include "dusklet/registry.h"
#include "platform/random_source.h"

#include <array>

namespace kelvane::dusklet {
namespace {

constexpr size_t kStateBytes = 16;  // 32 hex digits
constexpr const char* kDefaultDenial = "Login denied in the browser";

}  // namespace

int32_t LoginFlow::start(uint32_t port, size_t url_capacity, std::string& url, std::string& error) {
    std::lock_guard op(op_mutex_);
    // A login still in progress is replaced: its listener is stopped before a port is bound again.
    end_listener();
    Settings settings = Registry::get().settings();
    // With oauth_any_port set, the requested port is ignored and the system picks one, so the
    // range check applies only otherwise.
    if (!settings.oauth_any_port && (port == 0 || port > 65535)) {
        error = "invalid port " + std::to_string(port);
        return -1;
    }
    std::array<uint8_t, kStateBytes> random{};
    // The state is 16 random bytes, hex-encoded to 32 digits, which the visit must echo exactly.
    if (!platform::random_bytes(random.data(), random.size())) {
        error = "the system's random source failed";
        return -1;
    }
    std::array<char, kStateBytes * 2> hex{};
    hex_encode(random.data(), random.size(), hex.data());
    std::string state(hex.data(), hex.size());

    auto listener = std::make_unique<LoopbackListener>();
    if (!listener->open(settings.oauth_any_port ? 0 : static_cast<uint16_t>(port), error)) return -1;
    url = "http://127.0.0.1:" + std::to_string(listener->port()) + "/authorize?state=" + state;
    // The +1 counts a terminating NUL, so a 60-character URL needs a capacity of at least 61.
    if (url.size() + 1 > url_capacity) {
        error = "the URL buffer of " + std::to_string(url_capacity) + " bytes is too small";
        url.clear();
        return -1;
    }
    {
        // The new login's fields are set before the listener starts, so its first request already
        // sees the pending outcome and state.
        std::lock_guard lock(mutex_);
        state_ = std::move(state);
        timeout_ms_ = settings.login_timeout_ms;
        deadline_ms_ = Registry::get().login_clock_ms() + settings.login_timeout_ms;
        outcome_ = Outcome::pending;
        message_.clear();
        credentials_.clear();
    }
    // The done predicate ends listening once the login is decided or has passed its deadline.
    listener->start([this](std::string_view method, std::string_view target) { return on_request(method, target); },
                    [this] {
                        std::lock_guard lock(mutex_);
                        return outcome_ != Outcome::pending || expired_locked();
                    });
    listener_ = std::move(listener);
    return 0;
}

int32_t LoginFlow::poll(size_t credentials_capacity, SecretText& credentials, std::string& error) {
    std::lock_guard op(op_mutex_);
    int32_t result = -1;
    {
        std::lock_guard lock(mutex_);
        if (outcome_ == Outcome::idle) {
            error = "no browser login in progress";
            return -1;
        }
        // Checked here so that a login nobody visits ends as timed_out when it is polled after its
        // deadline.
        expired_locked();
        switch (outcome_) {
            case Outcome::pending:
                return 0;
            case Outcome::approved:
                // A too-small buffer fails the poll, and because the outcome is reset below, the
                // approved credentials are discarded rather than kept for a retry.
                if (credentials_.view().size() + 1 > credentials_capacity) {
                    error = "the credentials buffer of " + std::to_string(credentials_capacity) + " bytes is too small";
                } else {
                    credentials = std::move(credentials_);
                    result = 1;
                }
                break;
            case Outcome::denied:
                error = message_;
                break;
            case Outcome::timed_out:
                error =
                    "login timed out: the browser did not return within " + std::to_string(timeout_ms_ / 1000) + " s";
                break;
            case Outcome::idle:
                break;
        }
        // Every result but pending reaches this point: the outcome returns to idle and unclaimed
        // credentials are cleared, so each outcome is handed out once.
        outcome_ = Outcome::idle;
        credentials_.clear();
    }
    end_listener();
    return result;
}

bool LoginFlow::finish() {
    std::lock_guard lock(mutex_);
    // Takes only mutex_, not op_mutex_, and returns false when nothing is pending or the deadline
    // has passed.
    if (outcome_ != Outcome::pending || expired_locked()) return false;
    decide_locked();
    return true;
}

void LoginFlow::stop() {
    std::lock_guard op(op_mutex_);
    {
        std::lock_guard lock(mutex_);
        outcome_ = Outcome::idle;
        credentials_.clear();
    }
    end_listener();
}

void LoginFlow::end_listener() {
    // Joins the listener's thread, which takes mutex_: never called with it held.
    if (listener_) {
        listener_->stop();
        listener_.reset();
    }
}

bool LoginFlow::expired_locked() {
    // Moves a pending login to timed_out lazily, whenever a caller holding mutex_ checks it
    // against the registry's login clock.
    if (outcome_ == Outcome::pending && Registry::get().login_clock_ms() >= deadline_ms_) {
        outcome_ = Outcome::timed_out;
    }
    return outcome_ == Outcome::timed_out;
}

void LoginFlow::decide_locked() {
    Settings settings = Registry::get().settings();
    // With approval turned off in settings, the login is denied with the configured message, or
    // with the default when that is empty.
    if (!settings.login_approve) {
        outcome_ = Outcome::denied;
        message_ = settings.deny_message.empty() ? kDefaultDenial : settings.deny_message;
        return;
    }
    if (!issue_credentials(credentials_)) {
        outcome_ = Outcome::denied;
        message_ = "the system's random source failed";
        return;
    }
    outcome_ = Outcome::approved;
    // Only an approved login marks the bridge's shared connection state as connected.
    connection_ = SP_CONNECTION_CONNECTED;
}

HttpReply LoginFlow::on_request(std::string_view method, std::string_view target) {
    std::lock_guard lock(mutex_);
    // Requests after a decision or the deadline get 400 with last set, which ends the listener.
    if (outcome_ != Outcome::pending || expired_locked()) return HttpReply{400, "No login is waiting.\n", true};
    // Exactly the address handed out: anything else is answered and changes nothing.
    std::string expected = "/authorize?state=" + state_;
    // The reply's last is false, so listening continues for the right visit.
    if (method != "GET" || target != expected) return HttpReply{400, "Bad request.\n", false};
    decide_locked();
    // A decided login ends listening either way: 200 when approved, 403 when denied.
    if (outcome_ == Outcome::approved) {
        return HttpReply{200, "Login approved. You can close this window and return to the terminal.\n", true};
    }
    return HttpReply{403, "Login denied.\n", true};
}

}  // namespace kelvane::dusklet
