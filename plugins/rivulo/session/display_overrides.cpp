/*
 * Keeps the texts a panel shows in place of the resolved ones and merges them into a NowPlaying
 * record, where each non-empty override wins over its resolved field.
 */
#include "rivulo/session/display_overrides.h"

namespace kelvane::plugin::rivulo {

void DisplayOverrides::set(const std::string& source_label, const std::string& title, const std::string& subtitle,
                           const std::string& artwork_url, const std::string& badge, const std::string& page_uri) {
    source_label_ = source_label;
    title_ = title;
    subtitle_ = subtitle;
    artwork_url_ = artwork_url;
    badge_ = badge;
    page_uri_ = page_uri;
}

NowPlaying DisplayOverrides::now_playing(const ResolveResult& resolved, const std::string& url, double position_s,
                                         double duration_s) const {
    NowPlaying n;
    // Source label and badge have no resolved counterpart, so they are copied as set, even when
    // empty.
    n.source_label = source_label_;
    // Title and page fall back twice: the override, then the resolved text, then the bare url, so
    // a link not yet resolved shows its own address.
    n.title = !title_.empty() ? title_ : !resolved.title.empty() ? resolved.title : url;
    n.subtitle = !subtitle_.empty() ? subtitle_ : resolved.channel;
    n.artwork_url = !artwork_url_.empty() ? artwork_url_ : resolved.thumbnail;
    // Follows whichever artwork address won, the override or the thumbnail.
    n.has_artwork = !n.artwork_url.empty();
    n.page_uri = !page_uri_.empty() ? page_uri_ : !resolved.webpage_url.empty() ? resolved.webpage_url : url;
    n.position_s = position_s;
    n.duration_s = duration_s;
    n.is_live = resolved.is_live;
    n.badge = badge_;
    return n;
}

}  // namespace kelvane::plugin::rivulo
