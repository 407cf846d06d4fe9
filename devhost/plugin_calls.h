#pragma once

namespace kelvane::devhost {

class Host;
class HostGl;
class Plugin;

// The host's side of every call into a plug-in: the GL context made (when
// the plug-ins get one from the start) and current before it, how deeply
// calls nest (a callback may call the host, which calls the plug-in again),
// and, once the outermost call returns, the check that the plug-in left no
// panel inside begin_panel_update.
class PluginCalls {
public:
    PluginCalls(Host& host, HostGl& gl) : host_(host), gl_(gl) {}

    void enter();
    void leave(Plugin& plugin, const char* entry);

private:
    Host& host_;
    HostGl& gl_;
    int depth_ = 0;
};

}  // namespace kelvane::devhost
