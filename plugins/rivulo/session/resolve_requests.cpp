/*
 * Builds and sends one session's resolve requests, keyed by its session id and a generation
 * counter, to a ResolveService. Given a Resolver, it wraps it in an ResolverAdapter it owns, so
 * resolver_ points at that adapter; given a service directly, it points at one owned elsewhere.
 * start copies the current address and cookie options into a fresh request; cancel moves the
 * generation past the cancelled one.
 */
#include "rivulo/session/resolve_requests.h"

#include "rivulo/model/loggable_address.h"

namespace kelvane::plugin::rivulo {

ResolveRequests::ResolveRequests(Resolver* resolver, uint64_t session_id) : session_id_(session_id) {
    // A null resolver leaves resolver_ null, so has_resolver answers false.
    if (resolver != nullptr) {
        own_adapter_ = std::make_unique<ResolverAdapter>(*resolver);
        resolver_ = own_adapter_.get();
    }
}

std::string ResolveRequests::logged_url() const {
    return loggable_address(url_, kLoggedPageAddressBytes);
}

void ResolveRequests::set_cookie_options(bool use_browser_cookies, const std::string& browser_cookie_source) {
    use_browser_cookies_ = use_browser_cookies;
    browser_cookie_source_ = browser_cookie_source;
}

uint64_t ResolveRequests::start() {
    ResolveRequest request;
    request.url = url_;
    request.use_browser_cookies = use_browser_cookies_;
    request.browser_cookie_source = browser_cookie_source_;
    // The generation is raised before sending, so the first request carries 1 and each later one a
    // higher number.
    ++generation_;
    resolver_->start(request, session_id_, generation_);
    return generation_;
}

void ResolveRequests::cancel() {
    if (resolver_ == nullptr) return;
    resolver_->cancel(session_id_, generation_);
    // The resolver still completes the cancelled request (or has already
    // queued its result): a new generation makes the drain drop either.
    ++generation_;
}

}  // namespace kelvane::plugin::rivulo
