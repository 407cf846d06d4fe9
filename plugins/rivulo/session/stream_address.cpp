/*
 * Drops the query and fragment, removes any user information before the '@' in the authority, and
 * trims the result to max_bytes on a UTF-8 character boundary.
 */
#include "rivulo/session/stream_address.h"

#include "plugin_support/utf8_cut.h"

namespace kelvane::plugin::rivulo {

std::string loggable_stream_address(std::string_view url, size_t max_bytes) {
    std::string_view kept = url.substr(0, url.find_first_of("?#"));
    std::string out;
    // User information sits between "scheme://" and the first '@' of the authority.
    const size_t scheme_end = kept.find("://");
    if (scheme_end != std::string_view::npos) {
        const size_t authority = scheme_end + 3;
        const size_t authority_end = kept.find('/', authority);
        const size_t at = kept.substr(0, authority_end).rfind('@');
        if (at != std::string_view::npos && at >= authority) {
            out.append(kept.substr(0, authority));
            out.append(kept.substr(at + 1));
        }
    }
    // With no scheme, or no user information, out is still empty and the address is kept as it is.
    if (out.empty()) out.assign(kept);
    out.resize(utf8_cut_length(out, max_bytes));
    return out;
}

}  // namespace kelvane::plugin::rivulo
