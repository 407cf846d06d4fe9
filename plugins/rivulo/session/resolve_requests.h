#pragma once
// The resolves one playback session sends: the page address, the cookie
// options that go with it, the session id and the generation that key each
// request, and the resolver they go to, or, when yt-dlp was not found, the
// reason the session gives instead. It does not know what the session is
// doing: whether a resolve is in flight is the caller's to say.
#include <cstdint>
#include <memory>
#include <string>

#include "rivulo/playback/resolver.h"
#include "rivulo/playback/ytdlp_locator.h"
#include "rivulo/session/resolve_service.h"

namespace kelvane::plugin::rivulo {

class ResolveRequests {
public:
    // `resolver` (null for none) must outlive this.
    ResolveRequests(Resolver* resolver, uint64_t session_id);
    // The same over any ResolveService (null for none); not owned.
    ResolveRequests(ResolveService* resolver, uint64_t session_id) : resolver_(resolver), session_id_(session_id) {}

    bool has_resolver() const { return resolver_ != nullptr; }
    // Without a resolver every resolve ends in the error state with this as
    // the last error's message (yt-dlp's absence and what to do, unless told
    // otherwise).
    const std::string& no_resolver_reason() const { return no_resolver_reason_; }
    void set_no_resolver_reason(const std::string& reason) { no_resolver_reason_ = reason; }
    uint64_t session_id() const { return session_id_; }
    // Raised by every resolve started and every resolve cancelled: only an
    // outcome of the current one reaches the session.
    uint64_t generation() const { return generation_; }

    const std::string& url() const { return url_; }
    void set_url(const std::string& url) { url_ = url; }
    // The address as the log shows it (see loggable_address).
    std::string logged_url() const;
    void set_cookie_options(bool use_browser_cookies, const std::string& browser_cookie_source);

    // Sends the address under a new generation, which it answers. Only with a resolver.
    uint64_t start();
    // Cancels the resolve of the current generation and moves the generation
    // past it, so that neither its cancellation nor a result already on its
    // way matches any longer. Nothing without a resolver.
    void cancel();

private:
    std::unique_ptr<ResolverAdapter> own_adapter_;
    ResolveService* resolver_ = nullptr;
    uint64_t session_id_;
    std::string no_resolver_reason_ = kYtDlpMissingAdvice;
    uint64_t generation_ = 0;
    std::string url_;
    bool use_browser_cookies_ = false;
    std::string browser_cookie_source_;
};

}  // namespace kelvane::plugin::rivulo
