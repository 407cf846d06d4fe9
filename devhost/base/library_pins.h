#pragma once
// Libraries that stay in the process once a plug-in that brought them in is
// unloaded, under LeakSanitizer.

#include <string>

namespace kelvane::devhost {

// In a build with AddressSanitizer: every library now in the process that
// does not lie in the folder of the plug-in at `plugin_path` stays loaded
// for good. System libraries (FFmpeg's, the TLS and compression libraries
// under them, ...) allocate state once when they start and never free it;
// unloaded, that state would count as leaked at exit, and by then the
// sanitizer can no longer name the library that made it, so the report
// could neither be read nor suppressed. The plug-in and the libraries beside
// it (the project's own) are unloaded as always, so a leak of their own
// still shows. Without the sanitizer: nothing.
void keep_outside_libraries_loaded(const std::string& plugin_path);

}  // namespace kelvane::devhost
