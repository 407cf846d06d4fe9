/*
 * Implements the LumettaTest helpers. They start the plug-in in the development host and read its
 * log lines and toasts back as plain strings. They find its effect entries and the host's matching
 * effects, and build, attach and render panes. A missing plug-in, entry or host effect records a
 * failure and then aborts, so callers can keep the references returned. Effect lookups read
 * fx_state(), so a test calls start or start_with_folder first.
 */
#include "tests/lumetta/lumetta_fixture.h"

#include <nlohmann/json.hpp>

namespace kelvane::plugin::lumetta::testing {

using devhost::ConfigStore;
using devhost::LogBook;

Plugin& LumettaTest::start(PluginOptions plugin_options) {
    std::string error;
    plugin_ = host().roster().add(&lumetta_descriptor(), plugin_options, &error);
    if (!plugin_) {
        ADD_FAILURE() << error;
        // Aborts because there is no plug-in to return a reference to. The message is recorded
        // first.
        std::abort();
    }
    return *plugin_;
}

std::vector<std::string> LumettaTest::log_lines() {
    std::vector<std::string> out;
    for (const devhost::LogLine& l : host().service<LogBook>().lines()) {
        if (l.source != "lumetta") continue;
        // Any level that is neither info nor warn is written as "ERROR ".
        const char* level = l.level == devhost::LogLevel::info   ? "INFO "
                            : l.level == devhost::LogLevel::warn ? "WARN "
                                                                 : "ERROR ";
        out.push_back(level + l.message);
    }
    return out;
}

std::vector<std::string> LumettaTest::toasts() {
    std::vector<std::string> out;
    for (const devhost::Notification& n : host().service<LogBook>().notifications()) {
        if (n.plugin != "lumetta") continue;
        // Every toast is checked for its title and its zero flags as it is read.
        EXPECT_EQ(n.title, "Lumetta");
        EXPECT_EQ(n.flags, 0);
        out.push_back(n.level + " " + std::to_string(n.duration) + " " + n.message);
    }
    return out;
}

Plugin& LumettaTest::start_with_folder(const std::string& folder) {
    nlohmann::json section = {{"shader_dir", folder}};
    // The section replaces lumetta's stored config before start, so the plug-in's init sees the
    // folder.
    EXPECT_EQ(host().service<ConfigStore>().write("lumetta", section.dump(), kConfigReplace),
              devhost::ConfigWrite::stored);
    return start();
}

std::vector<std::string> LumettaTest::effect_names() {
    std::vector<std::string> names;
    // Before start there is no state, and the list is empty.
    if (FxPluginState* state = fx_state()) {
        for (const EffectEntry& e : state->effects) names.push_back(e.name);
    }
    return names;
}

int32_t LumettaTest::pane_with(int width, int height, int32_t layer, const Picture& picture) {
    devhost::PaneSetup setup;
    setup.width = width;
    setup.height = height;
    setup.cell_width = 4.0f;
    setup.cell_height = 6.0f;
    int32_t id = fx().add_pane(setup);
    std::vector<uint8_t> rgba;
    // Fills width*height*4 bytes row by row, top row first, with each pixel's RGBA from picture(x,
    // y).
    rgba.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto c = picture(x, y);
            rgba.insert(rgba.end(), c.begin(), c.end());
        }
    }
    std::string error;
    EXPECT_TRUE(fx().set_picture(id, layer, std::move(rgba), &error)) << error;
    return id;
}

const EffectEntry& LumettaTest::entry(const std::string& name) {
    FxPluginState* state = fx_state();
    if (state) {
        for (const EffectEntry& e : state->effects) {
            if (e.name == name) return e;
        }
    }
    ADD_FAILURE() << "no effect " << name;
    // Aborts because a reference must be returned, after recording which name was missing.
    std::abort();
}

HostEffect& LumettaTest::host_effect(const std::string& name) {
    HostEffect* e = fx().effect(entry(name).id);
    if (!e) {
        ADD_FAILURE() << "the host has no effect " << name;
        std::abort();
    }
    return *e;
}

void LumettaTest::apply(const std::string& name, int32_t pane) {
    const EffectEntry& e = entry(name);
    // Attaches on the entry's own layer and records the same PaneEffect in the plug-in's state, so
    // later commands find the pane already showing it.
    plugin_host()->table->attach_effect(plugin_host(), e.id, pane, e.layer, 0);
    fx_state()->pane_effects[pane] = PaneEffect{0, e.layer, e.id};
}

void LumettaTest::set_param(const std::string& effect, const char* uniform, float value) {
    plugin_host()->table->set_effect_param(plugin_host(), entry(effect).id, uniform, value);
}

PaneImage LumettaTest::render(int32_t pane, int32_t layer, TargetFormat format) {
    std::string error;
    RenderOptions how;
    how.format = format;
    auto image = fx().render(pane, layer, how, &error);
    EXPECT_TRUE(image) << error;
    // A failed render is recorded, and an empty image is returned in its place.
    return image ? *image : PaneImage{};
}

}  // namespace kelvane::plugin::lumetta::testing
