#pragma once
// The causes a person reads beside a link that did not resolve or open: the
// server an address names, and what yt-dlp's error output says went wrong,
// in words that say what to do.
#include <string>
#include <string_view>

namespace kelvane::plugin::rivulo {

// "host:port" as the address writes it (no user information, so no
// credential and no signed token of the path shows); "the server" when the
// address names none.
std::string server_of(std::string_view url);

// "could not connect to HOST (DETAIL)", without the brackets when the
// detail is empty.
std::string connect_failure_text(std::string_view url, std::string_view detail);

// What yt-dlp's error output says of a network failure on the page at `url`:
// the server's HTTP answer ("the server at HOST answered HTTP Error 403:
// Forbidden") or why no connection came about ("could not connect to HOST
// (Connection refused)"), or that a connection was made and no answer came
// ("connected to HOST, but no answer came (timed out)"). Never empty:
// without a detail it names the server.
std::string ytdlp_network_cause(std::string_view stderr_text, std::string_view url);

// What yt-dlp's error output says of an address it cannot take: no site it
// knows and no media at it ("Unsupported URL"), or the reason a video is
// unavailable, in yt-dlp's words without the address. Never empty.
std::string ytdlp_unsupported_cause(std::string_view stderr_text);

// The browsers rivulo knows yt-dlp to take cookies from ("brave, chrome,
// ..."): newer versions of yt-dlp may know more, older ones fewer.
extern const char* const kCookieBrowserNames;
// Whether `source` (a "browser_cookie_source" value: BROWSER[+KEYRING][:PROFILE])
// names one of those browsers, in any letter case.
bool is_cookie_browser(std::string_view source);

// The browsers yt-dlp's error output lists as the ones it takes cookies from
// ("brave, chrome, ..."), as the installed yt-dlp knows them; empty when it
// lists none.
std::string cookie_browsers_named_by_ytdlp(std::string_view stderr_text);

// When yt-dlp's error output says that the browser named for cookies cannot
// be used (unknown to it, or its cookies not found), why and what to do;
// empty otherwise. The browsers named are those the yt-dlp that wrote it
// lists, or rivulo's own list, said to be so, when it lists none.
std::string ytdlp_cookie_cause(std::string_view stderr_text, std::string_view browser_cookie_source);

}  // namespace kelvane::plugin::rivulo
