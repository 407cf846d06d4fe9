#pragma once
#include <memory>
#include <string>

#include "devhost/base/gl_context.h"
#include "devhost/core/host_options.h"

namespace kelvane::devhost {

class HostProfile;
class ServiceSet;

// The host's one GL context, made when it is first needed and then kept;
// what could not be made is said once, as a start-up problem, and not tried
// again. Every GL object of the host and the plug-ins lives in it.
class HostGl {
public:
    // `wanted` false: there is never a context (context() answers null). The
    // services are told when the context is replaced.
    HostGl(bool wanted, GlStart start, HostProfile& profile, ServiceSet& services);

    // The context, made now when it was not yet; null when there is none.
    GlContext* context();
    // The context when it was made; never makes it (for releasing what was made in it).
    GlContext* context_if_made() { return context_.get(); }
    // Why there is no context; empty while none was asked for.
    const std::string& error() const { return error_; }

    // Before every call into a plug-in: the context made when the plug-ins
    // get one from the start, and made current when there is one.
    void before_plugin_call();

    // A new context in place of the old one (made first if there was none),
    // with every GL object in it gone: the services are told, and so the
    // panels' context-reset handlers run.
    bool replace(std::string* error = nullptr);

private:
    bool wanted_;
    GlStart start_;
    HostProfile& profile_;
    ServiceSet& services_;
    bool tried_ = false;
    std::string error_;
    std::unique_ptr<GlContext> context_;
};

}  // namespace kelvane::devhost
