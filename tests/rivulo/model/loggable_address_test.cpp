// Addresses inside free texts (yt-dlp's error output, say) as the log shows
// them; the address alone is covered with the session's variant tests.
#include <gtest/gtest.h>

#include <string>

#include "rivulo/model/loggable_address.h"

namespace kelvane::plugin::rivulo {
namespace {

TEST(LoggableText, EveryAddressLosesCredentialsQueryAndFragment) {
    struct Case {
        const char* text;
        const char* logged;
    };
    // Credentials, query and fragment are stripped wherever a scheme with "://" starts an address.
    // A bare "://", text with "?" or "#" but no address, and a scheme with nothing after it all
    // stay as they are. An empty query "?" still goes, leaving "/".
    const Case cases[] = {
        {"ERROR: Unsupported URL: https://v.example/watch?t=SECRET#frag",
         "ERROR: Unsupported URL: https://v.example/watch"},
        {"ERROR: [generic] Unable to download webpage: https://me:pw@v.example/a?k=1 (caused by <urlopen error>)",
         "ERROR: [generic] Unable to download webpage: https://v.example/a (caused by <urlopen error>)"},
        {"two: http://a.example/x?1 and 'https://b.example/y#2'\nthird:\"ftp://u:p@c.example/z?3\"",
         "two: http://a.example/x and 'https://b.example/y'\nthird:\"ftp://c.example/z\""},
        {"<https://a.example/p?q=1>", "<https://a.example/p>"},
        {"no address here?a=1#b", "no address here?a=1#b"},
        {"a bare ://mark?x=1 stays", "a bare ://mark?x=1 stays"},
        {"https://a.example/?", "https://a.example/"},
        {"ends in a scheme https://", "ends in a scheme https://"},
        {"", ""},
    };
    // The input text is streamed so that a failure names its case.
    for (const Case& c : cases) EXPECT_EQ(loggable_text(c.text), c.logged) << c.text;
}

TEST(LoggableText, TheWholeAddressIsKeptHoweverLong) {
    const std::string path(3000, 'p');
    // The 3000-byte path survives whole, the "?sig=1" is dropped and the text after the address is
    // kept.
    EXPECT_EQ(loggable_text("at https://a.example/" + path + "?sig=1 end"), "at https://a.example/" + path + " end");
}

TEST(LoggableAddress, PageAddressesFitALogLine) {
    const std::string long_page = "https://v.example/" + std::string(2000, 'w') + "?t=1";
    // A page address longer than the limit is cut to exactly kLoggedPageAddressBytes bytes.
    EXPECT_EQ(loggable_address(long_page, kLoggedPageAddressBytes).size(), kLoggedPageAddressBytes);
    // Unlike loggable_text, loggable_address strips the query even from an address with no scheme.
    EXPECT_EQ(loggable_address("www.v.example/watch?t=SECRET", kLoggedPageAddressBytes), "www.v.example/watch");
}

}  // namespace
}  // namespace kelvane::plugin::rivulo
