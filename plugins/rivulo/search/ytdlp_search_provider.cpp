#include "rivulo/search/ytdlp_search_provider.h"

#include <string_view>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "plugin_support/utf8_cut.h"
#include "rivulo/web/json_string_field.h"

namespace kelvane::plugin::rivulo {
namespace {

constexpr const char* provider_label = "YouTube (yt-dlp)";
constexpr size_t stderr_excerpt_bytes = 200;

bool cancel_requested(const std::atomic<bool>* flag) {
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

bool cancelled(SearchError& error) {
    error.provider = provider_label;
    error.message = "Search cancelled";
    return false;
}

bool is_full_address(std::string_view text) {
    return text.starts_with("https://") || text.starts_with("http://");
}

// "30" for 30000 ms; a time-out that is not whole seconds keeps its fraction.
std::string seconds_text(int timeout_ms) {
    std::string text = std::to_string(timeout_ms / 1000);
    int fraction = timeout_ms % 1000;
    if (fraction != 0) {
        std::string digits = std::to_string(1000 + fraction).substr(1);
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return text;
}

}  // namespace

YtDlpSearchProvider::YtDlpSearchProvider(std::string ytdlp_path, bool use_browser_cookies,
                                         std::string browser_cookie_source, ChildRunner runner,
                                         VideoServiceAddresses addresses, int timeout_ms)
    : ytdlp_path_(std::move(ytdlp_path)),
      use_browser_cookies_(use_browser_cookies),
      browser_cookie_source_(std::move(browser_cookie_source)),
      runner_(std::move(runner)),
      addresses_(std::move(addresses)),
      timeout_ms_(timeout_ms) {}

std::vector<std::string> YtDlpSearchProvider::command_line(const std::string& query) const {
    std::vector<std::string> argv{ytdlp_path_, "--dump-json", "--flat-playlist", "--no-warnings", "--no-colors"};
    if (use_browser_cookies_ && !browser_cookie_source_.empty()) {
        argv.emplace_back("--cookies-from-browser");
        argv.push_back(browser_cookie_source_);
    }
    // One argument, passed to the child without a shell: the query needs no quoting.
    argv.push_back("ytsearch20:" + query);
    return argv;
}

bool YtDlpSearchProvider::search(const SearchRequest& request, const std::string& page_token,
                                 const std::atomic<bool>* cancel, SearchPage& page, SearchError& error) {
    if (!page_token.empty()) {  // a single page only
        page.results.clear();
        page.has_more = false;
        return true;
    }
    if (cancel_requested(cancel)) return cancelled(error);

    ChildRunResult run;
    if (runner_) {
        run = runner_(command_line(request.query), timeout_ms_, cancel);
    } else {
        run.error_text = "No process runner available";
    }
    if (cancel_requested(cancel)) return cancelled(error);

    if (!run.ok) {
        error.provider = provider_label;
        if (run.timed_out) {
            error.message = "Search timed out";
            error.detail = "yt-dlp subprocess timed out after " + seconds_text(timeout_ms_) + "s";
        } else {
            error.message = "Search failed";
            error.detail = run.error_text;
            if (!run.standard_error.empty()) {
                error.detail += " | stderr: ";
                error.detail += kelvane::utf8_prefix(run.standard_error, stderr_excerpt_bytes);
            }
        }
        error.retryable = true;
        return false;
    }

    page.results.clear();
    page.has_more = false;
    page.next_page_token.clear();
    read_output(run.standard_output, page);
    if (cancel_requested(cancel)) return cancelled(error);
    return true;
}

void YtDlpSearchProvider::read_output(const std::string& output, SearchPage& page) const {
    std::unordered_set<std::string> seen;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string_view line(output.data() + start, end - start);
        start = end + 1;
        if (line.empty()) continue;

        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_object()) continue;  // banners, warnings and broken lines

        SearchResult result;
        result.kind = ProviderKind::youtube;
        result.media_type = MediaType::video;
        result.playable = true;
        result.id = json_string_field(entry, "id");
        const bool id_given = !result.id.empty();
        if (!id_given) result.id = json_string_field(entry, "url");
        if (result.id.empty()) continue;
        if (!seen.insert(result.id).second) continue;

        if (!id_given && is_full_address(result.id)) {
            // Already a page address: playing it needs no watch page, and no
            // thumbnail can be named for it.
            result.uri = result.id;
        } else {
            result.uri = addresses_.watch_address(result.id);
            result.artwork_url = addresses_.thumbnail_address(result.id);
        }
        result.title = json_string_field(entry, "title");
        result.subtitle = json_string_field(entry, "channel");
        if (result.subtitle.empty()) result.subtitle = json_string_field(entry, "uploader");
        result.description = json_string_field(entry, "description");
        if (json_string_field(entry, "live_status") == "is_live") {
            result.is_live = true;
            result.badge = "LIVE";
        } else {
            result.badge = "VIDEO";
        }
        page.results.push_back(std::move(result));
    }
}

}  // namespace kelvane::plugin::rivulo
