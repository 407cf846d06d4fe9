/*
 * Builds yt-dlp's argument list and writes it for the log with the cookie source hidden and the
 * page address passed through loggable_address. It also maps yt-dlp's stderr to an ErrorKind by
 * scanning kStderrRules in order, and tells whether the server reported the page missing.
 */
#include "rivulo/playback/ytdlp_invocation.h"

#include "rivulo/model/loggable_address.h"

namespace kelvane::plugin::rivulo {

namespace {

constexpr const char* kCookieOption = "--cookies-from-browser";
constexpr const char* kEndOfOptions = "--";

struct StderrRule {
    const char* fragment;
    ErrorKind kind;
};

// The first hit wins. A text with both "Sign in" and "HTTP Error 429" is authentication_required,
// not rate_limited, and "Unsupported URL" counts only when no earlier fragment matched.
constexpr StderrRule kStderrRules[] = {
    // Before "Unable to download": yt-dlp writes both for a page that is not there.
    {"HTTP Error 404", ErrorKind::unsupported_url},
    {"HTTP Error 410", ErrorKind::unsupported_url},
    {"Video unavailable", ErrorKind::unsupported_url},
    {"Sign in", ErrorKind::authentication_required},
    {"Login required", ErrorKind::authentication_required},
    {"HTTP Error 429", ErrorKind::rate_limited},
    {"Unsupported URL", ErrorKind::unsupported_url},
    {"Requested format is not available", ErrorKind::resolve_failed},
    {"Unable to download", ErrorKind::network},
    {"urlopen error", ErrorKind::network},
};

}  // namespace

std::vector<std::string> build_ytdlp_args(const std::string& ytdlp_path, const ResolveRequest& request) {
    std::vector<std::string> args = {ytdlp_path, "--dump-single-json", "--no-playlist", "--no-warnings", "--no-colors"};
    // Needs a non-empty source: a request that asks for cookies with no browser named runs without
    // the option.
    if (request.use_browser_cookies && !request.browser_cookie_source.empty()) {
        args.emplace_back(kCookieOption);
        args.push_back(request.browser_cookie_source);
    }
    if (request.use_web_client) {
        args.emplace_back("--extractor-args");
        args.emplace_back("youtube:player_client=web");
    }
    args.emplace_back(kEndOfOptions);
    args.push_back(request.url);
    return args;
}

std::string loggable_command_line(const std::vector<std::string>& argv) {
    std::string line;
    bool cookie_source_next = false;
    bool address_next = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) line += ' ';
        if (cookie_source_next) {
            line += "<redacted>";
        } else if (address_next) {
            line += loggable_address(argv[i], kLoggedPageAddressBytes);
        } else {
            line += argv[i];
        }
        // Both flags are set from the element just written, so only the element right after the
        // option is changed. [yt-dlp, --cookies-from-browser, B, --, U] logs as "yt-dlp
        // --cookies-from-browser <redacted> --" followed by U as loggable_address shortens it.
        cookie_source_next = argv[i] == kCookieOption;
        address_next = argv[i] == kEndOfOptions;
    }
    return line;
}

bool ytdlp_says_not_found(std::string_view stderr_text) {
    return stderr_text.find("HTTP Error 404") != std::string_view::npos ||
           stderr_text.find("HTTP Error 410") != std::string_view::npos;
}

ErrorKind classify_ytdlp_stderr(std::string_view stderr_text) {
    for (const StderrRule& rule : kStderrRules) {
        if (stderr_text.find(rule.fragment) != std::string_view::npos) return rule.kind;
    }
    return ErrorKind::resolve_failed;
}

}  // namespace kelvane::plugin::rivulo
