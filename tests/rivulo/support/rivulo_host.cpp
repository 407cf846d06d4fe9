/*
 * Makes a host object for an in-process "rivulo" plug-in on the first call to rivulo_host().
 * set_config() calls it first, so the plug-in exists before its section is replaced, and
 * rivulo_log() filters the host's log book by source.
 */
#include "tests/rivulo/support/rivulo_host.h"

namespace kelvane::plugin::rivulo::testing {

using devhost::ConfigStore;
using devhost::LogBook;

namespace {

const PluginDescriptor kInProcess = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

KelvaneHost* RivuloHostTest::rivulo_host() {
    if (host_object_ == nullptr) {
        options.gl = false;
        devhost::PluginOptions o;
        o.name = "rivulo";
        std::string error;
        devhost::Plugin* p = host().roster().add(&kInProcess, o, &error);
        if (p == nullptr) {
            ADD_FAILURE() << error;
            // Aborts after recording the failure, because every caller goes on to use the host
            // object, and returning would leave it null.
            std::abort();
        }
        host_object_ = p->host_object();
    }
    return host_object_;
}

void RivuloHostTest::set_config(const std::string& json) {
    rivulo_host();
    const devhost::ConfigWrite r = host().service<ConfigStore>().write("rivulo", json, kConfigReplace);
    ASSERT_EQ(r, devhost::ConfigWrite::stored) << describe(r);
}

std::vector<std::string> RivuloHostTest::rivulo_log() const {
    std::vector<std::string> out;
    // host() is not const, so this const accessor casts constness away to reach the log book.
    auto* self = const_cast<RivuloHostTest*>(this);
    for (const devhost::LogLine& l : self->host().service<LogBook>().lines()) {
        if (l.source == "rivulo") out.push_back(std::string(devhost::level_marker(l.level)) + " " + l.message);
    }
    return out;
}

}  // namespace kelvane::plugin::rivulo::testing
