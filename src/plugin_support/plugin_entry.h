#pragma once
// The plug-in skeleton: one template that makes a plug-in's descriptor and its
// entry functions from a small binding, and one macro that exports it.
//
//   struct TallyoPlugin {
//       using Object = LogMonitor;                    // kept in PluginObject<LogMonitor>
//       static constexpr PluginIdentity kIdentity = {"tallyo", "0.2.0", "Log viewer", "Kelvane"};
//       static int32_t init(HostApi host);            // required: makes the object, 0 on success
//       static void shutdown(HostApi host, LogMonitor& monitor);
//       static void on_frame(HostApi host, LogMonitor& monitor, double seconds);
//       static const char* save_state(HostApi host, LogMonitor& monitor, int32_t pane);
//       static void load_state(HostApi host, LogMonitor& monitor, int32_t pane, const char* text);
//       static int32_t create_panel(HostApi host, LogMonitor& monitor);
//   };
//   KELVANE_EXPORT_PLUGIN(kelvane::plugin::tallyo::TallyoPlugin)
//
// Every function but init is optional; a missing one is a null slot (get_info
// is always there and filled from kIdentity). The skeleton's entries:
// - are noexcept, each with one guard: an exception is logged with the
//   plug-in's name as source and the slot answers its failure value (init and
//   create_panel -1, save_state kNoState, the others nothing);
// - answer that failure value at once, without calling the binding, while the
//   host is null or the plug-in object is missing;
// - keep the object's lifetime: by default (init_to_shutdown) init makes it
//   with PluginObject<Object>::create, and the skeleton discards it after
//   shutdown and whenever init fails (a result other than 0, or an exception).
//   With `static constexpr ObjectLifetime kLifetime = load_to_unload` and
//   `static std::unique_ptr<Object> make_resident()`, the object is made when
//   the library hands out its descriptor and lives until the library goes.
// Optional constants: kNoState (save_state's answer without an object, null
// unless given).
//
// Commands reach the object the same way: object_command<Binding, &handler>
// is a CommandCallback that calls handler(object) or handler(host, object)
// under the guard, and does nothing while the object is missing; a command
// that needs only the host (it works with or without the object) is
// host_command<Binding, &handler>, handler(host) under the same guard. The
// guard's line names the command by the id register_commands gave it. A tool
// window's change callback, which the host calls without a user pointer, is
// made alike by object_window_change<Binding, &handler>.

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include "kelvane/plugin_api.h"
#include "plugin_support/command_names.h"
#include "plugin_support/exception_guard.h"
#include "plugin_support/host_api.h"
#include "plugin_support/logger.h"
#include "plugin_support/plugin_object.h"

namespace kelvane {

struct PluginIdentity {
    const char* name;  // also the source of every log line the skeleton writes
    const char* version;
    const char* description;
    const char* author;
};

// Fills `info` with kPluginApiVersion and the identity's texts; null stays null.
PluginInfo* fill_plugin_info(PluginInfo* info, const PluginIdentity& identity) noexcept;

enum class ObjectLifetime : uint8_t { init_to_shutdown, load_to_unload };

namespace plugin_entry_detail {

template <class P>
constexpr ObjectLifetime lifetime() {
    if constexpr (requires { P::kLifetime; }) return P::kLifetime;
    return ObjectLifetime::init_to_shutdown;
}

template <class P>
constexpr const char* no_state() {
    if constexpr (requires { P::kNoState; }) return P::kNoState;
    return nullptr;
}

}  // namespace plugin_entry_detail

template <class P>
class PluginEntry {
public:
    using Object = typename P::Object;
    static constexpr bool kResident = plugin_entry_detail::lifetime<P>() == ObjectLifetime::load_to_unload;

    // The descriptor kelvane_plugin_init hands out (tests load it in-process).
    static const PluginDescriptor& descriptor() noexcept {
        if constexpr (kResident) make_resident_object();
        return kDescriptor;
    }

    // The plug-in's name as log source (short enough never to allocate).
    static Logger log(KelvaneHost* host) { return Logger(HostApi(host), P::kIdentity.name); }

private:
    using Slots = PluginDescriptor;
    static Object* object() noexcept { return PluginObject<Object>::get(); }

    static void make_resident_object() noexcept {
        if (object() != nullptr) return;
        try {
            PluginObject<Object>::adopt(P::make_resident());
        } catch (...) {
            // No host to tell yet: init reports the missing object.
        }
    }

    static int32_t init(KelvaneHost* host) noexcept {
        if (host == nullptr) return -1;
        if constexpr (kResident) {
            if (object() == nullptr) {
                guarded(log(host), "init", [&] { log(host).error("The plug-in object could not be made"); });
                return -1;
            }
        }
        const int32_t result = guarded(log(host), "init", -1, [&] { return P::init(HostApi(host)); });
        if constexpr (!kResident) {
            if (result != 0) PluginObject<Object>::discard();
        }
        return result;
    }

    static void shutdown(KelvaneHost* host) noexcept {
        Object* o = object();
        if (host == nullptr || o == nullptr) return;
        if constexpr (requires(HostApi h, Object & x) { P::shutdown(h, x); }) {
            guarded(log(host), "shutdown", [&] { P::shutdown(HostApi(host), *o); });
        }
        if constexpr (!kResident) PluginObject<Object>::discard();
    }

    static void on_frame(KelvaneHost* host, double seconds) noexcept {
        Object* o = object();
        if (host == nullptr || o == nullptr) return;
        guarded(log(host), "on_frame", [&] { P::on_frame(HostApi(host), *o, seconds); });
    }

    static PluginInfo* get_info(PluginInfo* info) noexcept { return fill_plugin_info(info, P::kIdentity); }

    static const char* save_state(KelvaneHost* host, int32_t pane) noexcept {
        constexpr const char* kNone = plugin_entry_detail::no_state<P>();
        Object* o = object();
        if (host == nullptr || o == nullptr) return kNone;
        return guarded(log(host), "save_state", kNone, [&] { return P::save_state(HostApi(host), *o, pane); });
    }

    static void load_state(KelvaneHost* host, int32_t pane, const char* text) noexcept {
        Object* o = object();
        if (host == nullptr || o == nullptr) return;
        guarded(log(host), "load_state", [&] { P::load_state(HostApi(host), *o, pane, text); });
    }

    static int32_t create_panel(KelvaneHost* host) noexcept {
        Object* o = object();
        if (host == nullptr || o == nullptr) return -1;
        return guarded(log(host), "create_panel", -1, [&] { return P::create_panel(HostApi(host), *o); });
    }

    // Each slot: the entry above when the binding provides it, else null.
    static constexpr decltype(Slots::shutdown) shutdown_slot() {
        if constexpr (!kResident || requires(HostApi h, Object & o) { P::shutdown(h, o); }) return &shutdown;
        else return nullptr;
    }
    static constexpr decltype(Slots::on_frame) on_frame_slot() {
        if constexpr (requires(HostApi h, Object & o, double s) { P::on_frame(h, o, s); }) return &on_frame;
        else return nullptr;
    }
    static constexpr decltype(Slots::save_state) save_state_slot() {
        if constexpr (requires(HostApi h, Object & o, int32_t p) { P::save_state(h, o, p); }) return &save_state;
        else return nullptr;
    }
    static constexpr decltype(Slots::load_state) load_state_slot() {
        if constexpr (requires(HostApi h, Object & o, int32_t p, const char* t) { P::load_state(h, o, p, t); }) {
            return &load_state;
        } else {
            return nullptr;
        }
    }
    static constexpr decltype(Slots::create_panel) create_panel_slot() {
        if constexpr (requires(HostApi h, Object & o) { P::create_panel(h, o); }) return &create_panel;
        else return nullptr;
    }

    static const PluginDescriptor kDescriptor;
};

template <class P>
const PluginDescriptor PluginEntry<P>::kDescriptor = {
    &init, shutdown_slot(), on_frame_slot(), &get_info, save_state_slot(), load_state_slot(), create_panel_slot(),
};

// A CommandCallback on the plug-in object: handler(object) or
// handler(host, object), guarded; nothing while the object is missing.
template <class P, auto Handler>
void object_command(KelvaneHost* host, void*) noexcept {
    using Object = typename P::Object;
    Object* o = PluginObject<Object>::get();
    if (o == nullptr) return;
    guarded(PluginEntry<P>::log(host), command_name(&object_command<P, Handler>), [&] {
        if constexpr (std::is_invocable_v<decltype(Handler), HostApi, Object&>) Handler(HostApi(host), *o);
        else Handler(*o);
    });
}

// A CommandCallback that needs only the host: handler(host), guarded, with
// or without the plug-in object.
template <class P, auto Handler>
void host_command(KelvaneHost* host, void*) noexcept {
    guarded(PluginEntry<P>::log(host), command_name(&host_command<P, Handler>), [&] { Handler(HostApi(host)); });
}

// A WindowChangeCallback on the plug-in object: handler(host, object, window,
// key, value_text), guarded; nothing while the object is missing, and
// nothing for a change that names no key or carries no value text.
template <class P, auto Handler>
void object_window_change(KelvaneHost* host, int32_t window, const char* key, const char* value_text) noexcept {
    using Object = typename P::Object;
    Object* o = PluginObject<Object>::get();
    if (o == nullptr || key == nullptr || value_text == nullptr) return;
    guarded(PluginEntry<P>::log(host), "a window change callback",
            [&] { Handler(HostApi(host), *o, window, std::string_view(key), std::string_view(value_text)); });
}

}  // namespace kelvane

// The library's one export, kelvane_plugin_init, handing out Binding's descriptor.
#define KELVANE_EXPORT_PLUGIN(Binding)                                    \
    KELVANE_PLUGIN_EXPORT const PluginDescriptor* kelvane_plugin_init() { \
        return &::kelvane::PluginEntry<Binding>::descriptor();            \
    }
