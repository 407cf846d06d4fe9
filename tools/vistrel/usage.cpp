/*
 * Holds vistrel's usage text as one string literal and writes it unchanged to a given stream;
 * run_vistrel answers --help with it on standard output and follows command-line mistakes with it
 * on standard error.
 */
#include "vistrel/usage.h"

namespace kelvane::vistrel {

std::string_view usage_text() {
    // A string literal lives for the whole run, so the returned view never dangles.
    return "Usage: vistrel show <file> [options]\n"
           "       vistrel --query\n"
           "\n"
           "Options:\n"
           "  --cols N        Display width in columns\n"
           "  --rows N        Display height in rows\n"
           "  --z Z           Z-layer (-1 = behind text, 0 = default)\n"
           "  --scale MODE    fit, fill, stretch, or none (default: fit)\n"
           "  --inline        Force base64 inline transfer\n"
           "  --query         Test protocol support and exit\n";
}

void write_usage(std::FILE* stream) {
    const std::string_view text = usage_text();
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace kelvane::vistrel
