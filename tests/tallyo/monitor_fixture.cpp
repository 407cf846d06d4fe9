/*
 * Builds what a MonitorTest needs on first use. host_object adds a do-nothing plug-in to the
 * host's roster and lends its host object. monitor builds a LogMonitor on that object with the
 * fixture's reader, so lender_options and reader must be set before the first call. The other
 * helpers read back the monitor's line texts, and the host log messages that come from this
 * plug-in at one level.
 */
#include "tests/tallyo/monitor_fixture.h"

namespace kelvane::plugin::tallyo::testing {

using devhost::LogBook;

namespace {

// Lends its host object and does nothing else.
const PluginDescriptor kLender = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

KelvaneHost* MonitorTest::host_object() {
    // Only the first call adds the lender; later calls reuse it, so lender_options is read once.
    if (lender_ == nullptr) {
        devhost::PluginOptions o = lender_options;
        o.name = "tallyo_lender";
        lender_ = host().roster().add(&kLender, o);
    }
    return lender_->host_object();
}

LogMonitor& MonitorTest::monitor() {
    if (!monitor_) monitor_ = std::make_unique<LogMonitor>(host_object(), reader);
    return *monitor_;
}

std::vector<std::string> MonitorTest::line_texts() {
    std::vector<std::string> out;
    for (const LogLine& l : monitor().lines) out.emplace_back(l.text);
    return out;
}

std::vector<std::string> MonitorTest::messages(devhost::LogLevel level) {
    std::vector<std::string> out;
    for (const devhost::LogLine& l : host().service<LogBook>().lines()) {
        // Only messages from this plug-in at the asked level are kept, in logged order.
        if (l.level == level && l.source == kPluginName) out.push_back(l.message);
    }
    return out;
}

std::vector<std::string> MonitorTest::warnings() {
    return messages(devhost::LogLevel::warn);
}
std::vector<std::string> MonitorTest::infos() {
    return messages(devhost::LogLevel::info);
}

}  // namespace kelvane::plugin::tallyo::testing
