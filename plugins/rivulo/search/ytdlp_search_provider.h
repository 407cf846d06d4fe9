#pragma once
// Searches videos without credentials by running yt-dlp with its search prefix
// and reading one JSON object per line of its output: a single page of at most
// 20 videos.

#include <string>

#include "rivulo/search/child_run.h"
#include "rivulo/search/search_provider.h"
#include "rivulo/search/video_service_addresses.h"

namespace kelvane::plugin::rivulo {

class YtDlpSearchProvider final : public SearchProvider {
public:
    // `runner` runs yt-dlp; while it is empty every search fails with "Search
    // failed". `timeout_ms` bounds one run of yt-dlp.
    YtDlpSearchProvider(std::string ytdlp_path, bool use_browser_cookies, std::string browser_cookie_source,
                        ChildRunner runner, VideoServiceAddresses addresses = {}, int timeout_ms = 30000);

    ProviderKind kind() const override { return ProviderKind::youtube; }
    const char* name() const override { return "YouTube"; }
    [[nodiscard]] bool search(const SearchRequest& request, const std::string& page_token,
                              const std::atomic<bool>* cancel, SearchPage& page, SearchError& error) override;

    // The command line of a search for `query`.
    std::vector<std::string> command_line(const std::string& query) const;
    // The results of one run's standard output, in line order.
    void read_output(const std::string& output, SearchPage& page) const;

private:
    std::string ytdlp_path_;
    bool use_browser_cookies_;
    std::string browser_cookie_source_;
    ChildRunner runner_;
    VideoServiceAddresses addresses_;
    int timeout_ms_;
};

}  // namespace kelvane::plugin::rivulo
