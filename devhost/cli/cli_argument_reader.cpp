/*
 * Parses command arguments against the current screen and plug-in roster. Each method reports its
 * own failure through output_.fail and returns nothing or null, so a caller only checks whether it
 * got a value. target takes "#N" as a handle that must exist, and otherwise builds a WidgetQuery
 * for find_widget from "kind:text" or plain text.
 */
#include "devhost/cli/cli_argument_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "devhost/base/plugin.h"
#include "devhost/base/text_quote.h"
#include "devhost/cli/cli_output.h"
#include "devhost/core/plugin_roster.h"
#include "devhost/core/screen.h"
#include "devhost/services/widget_tree.h"
#include "devhost/user/finders.h"

namespace kelvane::devhost {

// The whole text must fit an int32_t: "3.5", "7 " and "99999999999" all fail.
std::optional<int32_t> CliArgumentReader::number(const std::string& text, const char* what) {
    int32_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) {
        output_.fail(std::string(what) + " must be a whole number, not " + quote_text(text));
        return std::nullopt;
    }
    return v;
}

std::optional<WidgetHandle> CliArgumentReader::target(const std::string& spec) {
    // A lone "#" is no handle; it falls through and is searched for as text.
    if (spec.size() > 1 && spec[0] == '#') {
        WidgetHandle h = 0;
        auto [p, ec] = std::from_chars(spec.data() + 1, spec.data() + spec.size(), h);
        if (ec != std::errc() || p != spec.data() + spec.size() || !screen_.widgets().find(h)) {
            output_.fail("no widget " + spec);
            return std::nullopt;
        }
        return h;
    }
    WidgetQuery q;
    q.text = spec;
    // When the part before the first colon names no kind, the whole spec, colon included, remains
    // the text to search for.
    if (size_t colon = spec.find(':'); colon != std::string::npos) {
        if (auto kind = kind_from_name(spec.substr(0, colon))) {
            q.kind = kind;
            q.text = spec.substr(colon + 1);
            if (q.text->empty()) q.text.reset();  // "slider:" is the one shown slider
        }
    }
    std::string error;
    WidgetHandle h = find_widget(screen_, q, &error);
    if (!h) {
        output_.fail(error);
        return std::nullopt;
    }
    return h;
}

std::optional<float> CliArgumentReader::slider_value(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // strtod accepts forms such as "0x1p3" and leading blanks; trailing text, NaN and infinity
    // fail.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
        output_.fail("VALUE must be a number, not " + quote_text(text));
        return std::nullopt;
    }
    // A finite double beyond float's range, such as 1e39, is refused rather than turned into
    // infinity.
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        output_.fail("VALUE " + text + " is out of range");
        return std::nullopt;
    }
    return static_cast<float>(value);
}

Plugin* CliArgumentReader::plugin_named(const std::string& name) {
    Plugin* p = plugins_.find(name);
    if (!p) output_.fail("no plug-in named " + quote_text(name) + " (see: plugins)");
    return p;
}

Plugin* CliArgumentReader::running_plugin_named(const std::string& name) {
    Plugin* p = plugin_named(name);
    // A plug-in that is loaded, failed its init or has stopped is named with its state, and null
    // is returned.
    if (p && p->state() != PluginState::running) {
        output_.fail(p->name() + " is not running (" + describe(p->state()) + ")");
        return nullptr;
    }
    return p;
}

}  // namespace kelvane::devhost
