#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devhost/host_fixture.h"
#include "devhost/services/audio_capture.h"

namespace kelvane::tests {

using namespace kelvane::devhost;

// Runs the zephalo plug-in inside the development host with a capture source.
class ZephaloTest : public devhost::testing::DevhostTest {
protected:
    static constexpr double kFrame = 1.0 / 60.0;
    // 2400 samples at 48 kHz: the first read already fills a whole transform.
    static constexpr double kToneFrame = 0.05;
    // 1 kHz with 2048-point transforms at 48 kHz lies in bins 42 and 43, which
    // bar 13 of 64 covers (bars are spaced quadratically over the bins).
    static constexpr int kSineBar = 13;

    // What the host's capture hears from start(): a 1 kHz tone unless a test says otherwise.
    CaptureSource source = CaptureSource::sine(1000.0);

    AudioCapture& capture() { return host().service<AudioCapture>(); }
    std::vector<std::string> capture_calls() { return capture().call_lines(); }

    // Loads the plug-in with `config` as its configuration section (none when empty).
    Plugin& start(const std::string& config = {}, TableAdjust adjust = {}) {
        if (!config.empty()) host().service<ConfigStore>().write("zephalo", config, kConfigReplace);
        capture().set_source(source);
        PluginOptions o;
        o.adjust_table = std::move(adjust);
        return load("zephalo.so", o);
    }

    std::vector<std::string> lines(LogLevel level) {
        std::vector<std::string> out;
        for (const LogLine& l : host().service<LogBook>().lines()) {
            if (l.source == "zephalo" && l.level == level) out.push_back(l.message);
        }
        return out;
    }
    std::vector<std::string> info_lines() { return lines(LogLevel::info); }
    std::vector<std::string> error_lines() { return lines(LogLevel::error); }

    WidgetHandle only(WidgetKind kind) {
        auto all = find_by_kind(host(), kind);
        EXPECT_EQ(all.size(), 1u) << kind_name(kind);
        return all.empty() ? 0 : all[0];
    }
    WidgetHandle find(const char* text, WidgetKind kind) {
        WidgetHandle h = find_by_text(host(), text, kind);
        EXPECT_NE(h, 0u) << text;
        return h;
    }
    WidgetHandle canvas() { return only(WidgetKind::canvas); }
    const Widget& widget(WidgetHandle h) { return *host().service<WidgetTree>().find(h); }

    CanvasImage draw() {
        std::string error;
        auto image = host().service<Canvases>().draw(canvas(), &error);
        EXPECT_TRUE(image) << error;
        return image ? *image : CanvasImage{};
    }
};

}  // namespace kelvane::tests
