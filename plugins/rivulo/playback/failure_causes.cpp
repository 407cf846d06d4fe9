#include "rivulo/playback/failure_causes.h"

#include <algorithm>
#include <array>

#include "plugin_support/utf8_cut.h"
#include "rivulo/playback/ytdlp_output.h"

namespace kelvane::plugin::rivulo {
namespace {

// A detail quoted from another program's output is a hint, not a report.
constexpr size_t kDetailBytes = 160;

constexpr std::array<std::string_view, 9> kCookieBrowsers = {"brave", "chrome", "chromium", "edge", "firefox",
                                                             "opera", "safari", "vivaldi",  "whale"};

// From `at` to the first of `ends` (or the end of the line), cut to a hint's length.
std::string_view quoted(std::string_view text, size_t at, std::string_view ends) {
    std::string_view rest = text.substr(at);
    rest = rest.substr(0, rest.find_first_of(std::string(ends) + "\r\n"));
    const size_t caused = rest.find(" (caused by");
    if (caused != std::string_view::npos) rest = rest.substr(0, caused);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == ';' || rest.back() == '.')) rest.remove_suffix(1);
    return utf8_prefix(rest, kDetailBytes);
}

// Why no connection came about, as the library below yt-dlp put it.
std::string_view connection_detail(std::string_view err) {
    size_t at = err.find("[Errno ");
    if (at != std::string_view::npos) {
        const size_t close = err.find("] ", at);
        if (close != std::string_view::npos) return quoted(err, close + 2, ">)'\"");
    }
    at = err.find("urlopen error ");
    if (at != std::string_view::npos) return quoted(err, at + 14, ">");
    if (err.find("timed out") != std::string_view::npos) return "timed out";
    return {};
}

// The library below yt-dlp reports a time-out while connecting as an
// "urlopen error"; one while waiting for the answer on a connection made
// comes bare ("timed out (caused by TimeoutError", "The read operation timed out").
bool no_answer_after_connecting(std::string_view err) {
    return err.find("timed out") != std::string_view::npos && err.find("urlopen error") == std::string_view::npos &&
           err.find("[Errno") == std::string_view::npos;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The browser's name in a cookie source, before any keyring, profile or container.
std::string browser_of(std::string_view source) {
    std::string_view name = source.substr(0, source.find_first_of("+:"));
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

}  // namespace

const char* const kCookieBrowserNames = "brave, chrome, chromium, edge, firefox, opera, safari, vivaldi, whale";

std::string server_of(std::string_view url) {
    const std::string authority = url_authority(url);
    return authority.empty() ? std::string("the server") : authority;
}

std::string connect_failure_text(std::string_view url, std::string_view detail) {
    std::string text = "could not connect to " + server_of(url);
    if (!detail.empty()) text += " (" + std::string(detail) + ")";
    return text;
}

std::string ytdlp_network_cause(std::string_view stderr_text, std::string_view url) {
    const size_t http = stderr_text.find("HTTP Error ");
    if (http != std::string_view::npos) {
        return "the server at " + server_of(url) + " answered " + std::string(quoted(stderr_text, http, ">"));
    }
    if (no_answer_after_connecting(stderr_text)) {
        return "connected to " + server_of(url) + ", but no answer came (timed out)";
    }
    return connect_failure_text(url, connection_detail(stderr_text));
}

std::string ytdlp_unsupported_cause(std::string_view stderr_text) {
    if (stderr_text.find("Unsupported URL") != std::string_view::npos) {
        return "yt-dlp knows no site of its kind and found no audio or video at it (it said \"Unsupported URL\")";
    }
    const size_t unavailable = stderr_text.find("Video unavailable");
    if (unavailable != std::string_view::npos) {
        // "Video unavailable. This video is private": the reason follows on the line.
        return "yt-dlp said \"" + std::string(quoted(stderr_text, unavailable, "")) + "\"";
    }
    return "yt-dlp gave no reason";
}

bool is_cookie_browser(std::string_view source) {
    const std::string name = browser_of(source);
    return std::find(kCookieBrowsers.begin(), kCookieBrowsers.end(), name) != kCookieBrowsers.end();
}

std::string cookie_browsers_named_by_ytdlp(std::string_view stderr_text) {
    constexpr std::string_view kListed = "Supported browsers are: ";
    const size_t at = stderr_text.rfind(kListed);
    if (at == std::string_view::npos) return {};
    std::string_view list = stderr_text.substr(at + kListed.size());
    list = list.substr(0, list.find_first_of("\r\n"));
    while (!list.empty() && (list.back() == ' ' || list.back() == '.')) list.remove_suffix(1);
    return std::string(utf8_prefix(list, kDetailBytes));
}

std::string ytdlp_cookie_cause(std::string_view stderr_text, std::string_view browser_cookie_source) {
    const std::string named = "\"" + std::string(utf8_prefix(browser_cookie_source, kDetailBytes)) + "\"";
    const std::string fix =
        ". Fix \"browser_cookie_source\" in the \"rivulo\" section of config.json, or set \"use_browser_cookies\" "
        "to false";
    if (stderr_text.find("unsupported browser specified for cookies") != std::string_view::npos) {
        const std::string listed = cookie_browsers_named_by_ytdlp(stderr_text);
        return "yt-dlp takes no cookies from " + named + ", the \"browser_cookie_source\" (" +
               (listed.empty()
                    ? std::string("it did not say which browsers it knows; rivulo's own list is ") + kCookieBrowserNames
                    : "the yt-dlp here knows " + listed) +
               ")" + fix;
    }
    if (stderr_text.find("unsupported keyring specified for cookies") != std::string_view::npos) {
        return "yt-dlp knows no keyring named in " + named + ", the \"browser_cookie_source\"" + fix;
    }
    // The last mention is yt-dlp's message itself: a traceback before it
    // quotes the line of yt-dlp's own code that raised it, placeholders and all.
    const size_t missing = stderr_text.rfind("cookies database");
    if (missing != std::string_view::npos) {
        const size_t line = stderr_text.rfind('\n', missing);
        const size_t from = line == std::string_view::npos ? 0 : line + 1;
        std::string_view said = quoted(stderr_text, from, "");
        const size_t colon = said.find(": ");
        if (colon != std::string_view::npos && said.substr(0, colon).find(' ') == std::string_view::npos) {
            said.remove_prefix(colon + 2);  // the exception's name
        }
        // "could not find chrome cookies database in "/home/u/.config/google-chrome""
        constexpr std::string_view kFind = "could not find ";
        constexpr std::string_view kIn = " cookies database in ";
        const size_t in = said.find(kIn);
        if (said.starts_with(kFind) && in != std::string_view::npos && in > kFind.size()) {
            const std::string_view browser = said.substr(kFind.size(), in - kFind.size());
            std::string_view where = said.substr(in + kIn.size());
            if (where.size() >= 2 && where.front() == '"' && where.back() == '"')
                where = where.substr(1, where.size() - 2);
            return "yt-dlp found no cookies of " + named + ": this machine has no " + std::string(browser) +
                   " cookie database where yt-dlp looks for one (" + std::string(where) +
                   "), so that browser is not installed or not used by this user, or the profile named is not there" +
                   fix;
        }
        return "yt-dlp found no cookies of " + named + " (" + std::string(said) + ")" + fix;
    }
    return {};
}

}  // namespace kelvane::plugin::rivulo
