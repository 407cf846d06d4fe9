// A loadable library holding the yt-dlp locator, so that a test can place it
// in a folder of its choosing and see the locator find its own folder.
#include <cstring>
#include <string>

#include "rivulo/playback/ytdlp_locator.h"

namespace {

void copy_out(const std::string& text, char* out, size_t capacity) {
    if (capacity == 0) return;
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

// The discovery's source (0 when not found) and path, and the folder the
// library finds itself in.
extern "C" __attribute__((visibility("default"))) int rivulo_fixture_locate(KelvaneHost* host, char* path,
                                                                            size_t path_capacity, char* dir,
                                                                            size_t dir_capacity) {
    using namespace kelvane::plugin::rivulo;
    const YtDlpDiscovery d = locate_ytdlp(host);
    copy_out(d.path, path, path_capacity);
    copy_out(plugin_directory(), dir, dir_capacity);
    return d.found ? static_cast<int>(d.source) : 0;
}
