// Every action a person can take in rivulo, each run in the stand-in host's
// program as the person would, with what the person then sees: the panel,
// a notification or the terminal. yt-dlp is a stand-in script where a row
// needs one, and PATH holds none, so no row reaches a public service. A link
// that plays is the test media served over HTTP on loopback, played by the
// real FFmpeg.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/rivulo/support/media_server.h"
#include "tests/support/action_table.h"
#include "tests/support/held_ports.h"
#include "tests/support/wait_until.h"

namespace rivulo_actions_test {
namespace {

using kelvane::test_support::ActionRow;
using kelvane::test_support::EnvChange;

const std::string kNoYtDlpOnPath = "/nonexistent";
const std::string kClosedService = "https://127.0.0.1:9";

void write_file(const std::string& path, const std::string& text, mode_t mode) {
    kelvane::test_support::write_row_file(path, text, mode);
}

// A profile folder whose configuration holds the rivulo section given.
void write_profile(const std::string& dir, const std::string& rivulo_section) {
    kelvane::test_support::write_row_config(dir, "{\"rivulo\":" + rivulo_section + "}");
}

// A stand-in yt-dlp at $DIR/yt-dlp that answers its version probe and then
// runs `body` for every page it is asked for.
void write_ytdlp(const std::string& dir, const std::string& body) {
    write_file(dir + "/yt-dlp",
               "#!/bin/sh\n"
               "if [ \"$1\" = --version ]; then echo 2024.01.01; exit 0; fi\n" +
                   body,
               0755);
}

// A row run in the host with rivulo loaded, on a machine without yt-dlp.
ActionRow host_row(std::string name, std::string input, std::vector<std::string> out,
                   std::vector<std::string> never = {}) {
    ActionRow row;
    row.name = std::move(name);
    row.argv = {KELVANE_DEVHOST_EXE, "--plugin", KELVANE_PLUGIN_DIR "/rivulo.so"};
    row.input = std::move(input);
    row.out = std::move(out);
    row.never = std::move(never);
    // Every web service is a closed port on this machine: a row that asked one
    // by mistake would fail, never reach the public service.
    row.env = {{"PATH", kNoYtDlpOnPath},
               {"KELVANE_RIVULO_YOUTUBE", kClosedService},
               {"KELVANE_RIVULO_TWITCH", kClosedService},
               {"KELVANE_RIVULO_SOUNDCLOUD", kClosedService}};
    return row;
}

// The same with a profile: configuration from `section`, and made first by `prepare` when given.
ActionRow profile_row(std::string name, std::string section, std::string input, std::vector<std::string> out,
                      std::vector<std::string> never = {}, std::function<void(const std::string&)> also = {}) {
    ActionRow row = host_row(std::move(name), std::move(input), std::move(out), std::move(never));
    row.argv.emplace_back("--profile");
    row.argv.emplace_back("$DIR/profile");
    row.prepare = [section = std::move(section), also = std::move(also)](const std::string& dir) {
        write_profile(dir, kelvane::test_support::with_dir(section, dir));
        if (also) also(dir);
    };
    return row;
}

// With the stand-in yt-dlp of `body` configured.
ActionRow ytdlp_row(std::string name, std::string body, std::string input, std::vector<std::string> out,
                    std::vector<std::string> never = {}) {
    return profile_row(std::move(name), R"({"yt_dlp_path":"$DIR/yt-dlp"})", std::move(input), std::move(out),
                       std::move(never), [body = std::move(body)](const std::string& dir) { write_ytdlp(dir, body); });
}

// The test media over HTTP on loopback, started by the first row that serves a link.
const kelvane::tests::MediaServer& media_server() {
    static kelvane::tests::MediaServer server(RIVULO_TEST_MEDIA_DIR);
    static const bool started = server.start();
    EXPECT_TRUE(started) << "the media server did not start";
    return server;
}

// A page the stand-in yt-dlp resolves: an address ending in `page` gives one
// format, at `media` (a file of the test media, served, or an address as it is).
struct ServedPage {
    std::string page;
    std::string title;
    std::string media;
};

// What yt-dlp writes for a page on a port where nothing listens.
const std::string kRefusedPage =
    "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection refused> (caused by "
    "URLError(ConnectionRefusedError(111, 'Connection refused')))";

// A stand-in yt-dlp that, as yt-dlp 2023.03 does for a browser it does not
// know, refuses the browser named for cookies before it reads any page.
const std::string kCookieRefusingYtDlp =
    "for a in \"$@\"; do\n"
    "  if [ \"$prev\" = --cookies-from-browser ]; then\n"
    "    echo 'Usage: yt-dlp [OPTIONS] URL [URL...]' >&2\n"
    "    echo \"yt-dlp: error: unsupported browser specified for cookies: \\\"$a\\\". Supported browsers are: brave, "
    "chrome, chromium, edge, firefox, opera, safari, vivaldi\" >&2\n"
    "    exit 2\n"
    "  fi\n"
    "  prev=\"$a\"\n"
    "done\n"
    "exit 1\n";

// A stand-in yt-dlp that, as yt-dlp 2023.03 does for a browser whose cookie
// database is not on the machine, fails with a traceback: the line of its own
// code that raised, placeholders unfilled, and then the message itself.
const std::string kNoCookieDatabaseYtDlp =
    "for a in \"$@\"; do\n"
    "  if [ \"$prev\" = --cookies-from-browser ]; then\n"
    "    echo 'Traceback (most recent call last):' >&2\n"
    "    echo '  File \"/usr/lib/python3/dist-packages/yt_dlp/cookies.py\", line 281, in _extract_chrome_cookies' >&2\n"
    "    echo \"    raise FileNotFoundError(f'could not find {browser_name} cookies database in "
    "\\\"{search_root}\\\"')\" >&2\n"
    "    echo 'FileNotFoundError: could not find chrome cookies database in \"/home/user/.config/google-chrome\"' >&2\n"
    "    exit 1\n"
    "  fi\n"
    "  prev=\"$a\"\n"
    "done\n"
    "exit 1\n";

// How often `text` stands in `out`.
size_t count_of(const std::string& out, const std::string& text) {
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size())) ++n;
    return n;
}

// A stand-in yt-dlp for `pages`; any other page is refused as on a closed port.
std::string served_ytdlp_body(const std::vector<ServedPage>& pages) {
    std::string body = "for a in \"$@\"; do page=\"$a\"; done\ncase \"$page\" in\n";
    for (const ServedPage& p : pages) {
        const std::string media = p.media.rfind("http", 0) == 0 ? p.media : media_server().url(p.media);
        body += "  *" + p.page + ") printf '%s' '{\"title\":\"" + p.title + "\",\"formats\":[{\"format_id\":\"0\"," +
                "\"url\":\"" + media + "\",\"vcodec\":\"avc1\",\"acodec\":\"mp4a\",\"height\":120}]}'; exit 0;;\n";
    }
    // PATH holds no programs: the shell's own printf writes it.
    std::string quoted;
    for (char c : kRefusedPage) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return body + "esac\nprintf '%s\\n' '" + quoted + "' >&2\nexit 1\n";
}

// A row with the stand-in yt-dlp for `pages` configured (`section` adds keys of its own).
ActionRow served_row(std::string name, std::vector<ServedPage> pages, std::string input, std::vector<std::string> out,
                     std::vector<std::string> never = {}, const std::string& section = "") {
    return profile_row(std::move(name), "{\"yt_dlp_path\":\"$DIR/yt-dlp\"" + section + "}", std::move(input),
                       std::move(out), std::move(never), [pages = std::move(pages)](const std::string& dir) {
                           write_ytdlp(dir, served_ytdlp_body(pages));
                       });
}

// Makes the stand-in yt-dlp at $DIR/yt-dlp wait, before it answers for a
// page ending in `page`, until a line comes through the FIFO at `fifo`
// (once: release_held_page removes it).
void hold_page(const std::string& dir, const std::string& page, const std::string& fifo) {
    const std::string script = dir + "/yt-dlp";
    std::ifstream in(script);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string at = "case \"$page\" in\n";
    const size_t cases = body.find(at);
    ASSERT_NE(cases, std::string::npos) << body;
    body.insert(cases, "case \"$page\" in *" + page + ") [ -p '" + fifo + "' ] && read _ < '" + fifo + "';; esac\n");
    write_file(script, body, 0755);
}

// Lets a page held by hold_page go on: waits for the stand-in to open the
// FIFO (a write end opens only once a reader has), then writes its line.
void release_held_page(const std::string& fifo) {
    int fd = -1;
    ASSERT_TRUE(kelvane::test_support::wait_until([&] {
        fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0;
    })) << "the stand-in yt-dlp never started to resolve the held page";
    EXPECT_EQ(::write(fd, "\n", 1), 1);
    ::close(fd);
    // Gone, so that a later resolve of the page (a retry) is not held.
    ::unlink(fifo.c_str());
}

// A saved queue item of the address 127.0.0.1:9/`page`, as load-state takes it.
std::string queued_item(const std::string& page, const std::string& title) {
    return R"({"provider":0,"uri":"http://127.0.0.1:9/)" + page + R"(","title":")" + title +
           R"(","subtitle":"","duration_ms":0,"is_live":false})";
}

// Restores a queue of "First clip" and "Second clip", neither played yet.
std::string load_two_items() {
    return "load-state rivulo 1 {\"queue\":[" + queued_item("first.mp4", "First clip") + "," +
           queued_item("second.mp4", "Second clip") + "]}\n";
}

// Opens `link` from the clipboard in an open panel.
std::string open_link(const std::string& link) {
    return "clipboard " + link + "\nrun rivulo.open_url_clipboard\n";
}

const std::string kSearchBox = "\"Search videos, tracks, or live...\"";

// A search for "cats" with the provider at `index` of the dropdown (Spotify, YouTube, SoundCloud, Twitch).
std::string search_with(int index, const std::string& wait_for) {
    return "open rivulo\nselect dropdown: " + std::to_string(index) + "\ntype " + kSearchBox +
           " cats\nkey Enter 0\nwait \"" + wait_for + "\" 30\ntree\n";
}

// ---- what a link's answer shows: a direct link, a stream that ends at once, the player's log, time-outs ----

// The test media as a server that does not allow seeking serves them
// (`python3 -m http.server`): every body whole, whatever a Range header asks.
const kelvane::tests::MediaServer& seekless_media_server() {
    static kelvane::tests::MediaServer server(RIVULO_TEST_MEDIA_DIR);
    static const bool started = [] {
        server.refuse_ranges();
        return server.start();
    }();
    EXPECT_TRUE(started) << "the media server without range requests did not start";
    return server;
}

// `text` as one argument of the stand-in's shell, in single quotes.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// With a stand-in yt-dlp that answers every page with the document `answer`
// makes when the row runs (the servers' ports are known only then).
ActionRow answered_row(std::string name, std::function<std::string()> answer, std::string input,
                       std::vector<std::string> out, std::vector<std::string> never = {}) {
    return profile_row(std::move(name), R"({"yt_dlp_path":"$DIR/yt-dlp"})", std::move(input), std::move(out),
                       std::move(never), [answer = std::move(answer)](const std::string& dir) {
                           write_ytdlp(dir, "printf '%s' " + shell_quoted(answer()) + "\nexit 0\n");
                       });
}

// What yt-dlp 2023.03 prints for an address its generic extractor takes as a
// direct link to a file (its answer names no media type): the file itself at
// the top level, and no "formats".
std::string direct_link_answer(const std::string& url, const std::string& title) {
    return R"({"id":")" + title + R"(","title":")" + title + R"(","timestamp":1797474833.0,"direct":true,"url":")" +
           url + R"(","webpage_url":")" + url + R"(","original_url":")" + url +
           R"(","extractor":"generic","extractor_key":"Generic","display_id":")" + title +
           R"(","ext":"unknown_video","protocol":"http","http_headers":{"User-Agent":"Mozilla/5.0",)"
           R"("Accept":"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",)"
           R"("Accept-Language":"en-us,en;q=0.5","Sec-Fetch-Mode":"navigate"},"video_ext":"unknown_video",)"
           R"("audio_ext":"none","format_id":"0","format":"0 - unknown","_type":"video"})";
}

// One format of audio and video at `url`, as yt-dlp lists a page's.
std::string one_format_answer(const std::string& url, const std::string& title) {
    return R"({"title":")" + title + R"(","formats":[{"format_id":"0","url":")" + url +
           R"(","vcodec":"avc1","acodec":"mp4a","height":120}]})";
}

// A `yt_dlp_path` rivulo cannot use, beside a yt-dlp on PATH that works.
ActionRow unusable_path_row(const std::string& what, const std::string& value, std::vector<std::string> out) {
    ActionRow row = profile_row("yt_dlp_path that " + what + " beside a yt-dlp on PATH",
                                R"({"yt_dlp_path":)" + value + "}", "notifications\nrun rivulo.status\nnotifications\n",
                                std::move(out), {"yt-dlp not found:"}, [](const std::string& dir) {
                                    write_ytdlp(dir + "/bin", "exit 1\n");
                                    write_file(dir + "/yt-dlp-script", "#!/bin/sh\necho 2024.01.01\n", 0644);
                                });
    for (EnvChange& change : row.env) {
        if (change.name == "PATH") change.value = "$DIR/bin";
    }
    return row;
}

void add_link_answer_rows(std::vector<ActionRow>& r) {
    // yt-dlp answers a link to a file whose address names no media type
    // with the file itself and no formats: that is what plays.
    r.push_back(answered_row("open a direct link to a video whose address has no extension",
                             [] { return direct_link_answer(media_server().url("pattern"), "pattern"); },
                             "open rivulo\n" + open_link("http://127.0.0.1:9/pattern") + "wait \"Playing\" 60\n",
                             {"s): \"Playing\""}, {"No playable variant found"}));
    r.push_back(answered_row(
        "open a direct link to a text file",
        [] { return direct_link_answer(media_server().url("notes.txt"), "notes"); },
        "open rivulo\n" + open_link("http://127.0.0.1:9/notes.txt") + "wait \"Failed to open\" 60\ntree\n",
        {"Failed to open media stream: its format was not recognised (Invalid data found when processing input): "
         "the link does not lead to audio or video"},
        {"No playable variant found"}));
    r.push_back(
        ytdlp_row("open a link to a web page yt-dlp does not know",
                  "echo null\necho 'ERROR: Unsupported URL: http://127.0.0.1:9/page.html' >&2\nexit 1\n",
                  "open rivulo\n" + open_link("http://127.0.0.1:9/page.html") + "wait \"not supported\" 30\ntree\n",
                  {"URL not supported or video unavailable: yt-dlp knows no site of its kind and found no "
                   "audio or video at it (it said \\\"Unsupported URL\\\")"}));
    r.push_back(answered_row(
        "open a link yt-dlp names nothing to play for", [] { return std::string(R"({"title":"Empty page"})"); },
        "open rivulo\n" + open_link("http://127.0.0.1:9/empty") + "wait \"No playable variant\" 30\ntree\n",
        {"No playable variant found: yt-dlp read the link but named no audio or video in it (no formats and no "
         "media address): it leads to nothing rivulo can play"}));

    // A recording whose index comes after its media, from a server that
    // cannot jump back to the media: FFmpeg reads the index and nothing else.
    r.push_back(answered_row(
        "play a recording whose server does not allow seeking",
        [] { return one_format_answer(seekless_media_server().url("index_at_end.mp4"), "Index at end"); },
        "open rivulo\n" + open_link("http://127.0.0.1:9/index_at_end") + "wait \"Failed to open\" 60\ntree\n",
        {"Failed to open media stream: the server at 127.0.0.1:",
         " does not allow seeking (it ignores range requests), and this MP4 keeps its index after its media: once the "
         "index is read, none of the media can be read again. Play it from a server that allows range requests, or "
         "move its index to the front (ffmpeg -movflags +faststart)"},
        {"Playing", "No video stream"}));
    // A recording cut off after its index: it ends at once, and its video
    // is there but unread, never missing.
    r.push_back(answered_row(
        "play a recording cut off after its index",
        [] { return one_format_answer(media_server().url("cut_after_index.mp4"), "Cut short"); },
        "open rivulo\n" + open_link("http://127.0.0.1:9/cut_after_index") +
            "wait \"ended before anything played\" 60\ntree\nlog\n",
        {"Playback failed: the stream ended before anything played: FFmpeg read no audio or video from it; its video "
         "stream could not be read: its picture format is unknown: FFmpeg read none of its pictures (h264)",
         "[media-player] Video stream not readable (its picture format is unknown: FFmpeg read none of its pictures "
         "(h264))"},
        {"No video stream"}));

    // The player's own lines are in the host's log, not raw on the terminal.
    ActionRow player_lines =
        answered_row("the player's lines while a link plays",
                     [] { return one_format_answer(media_server().url("pattern.mp4"), "Pattern"); },
                     "open rivulo\n" + open_link("http://127.0.0.1:9/pattern.mp4") +
                         "wait \"Playing\" 60\nwait-log \"First video frame decoded\" 30\nlog\n",
                     {"[rivulo] [media-player] First video frame decoded pts="});
    player_lines.after = [](const std::string&, const kelvane::test_support::ChildResult& run) {
        for (size_t at = run.err.find("[media-player]"); at != std::string::npos;
             at = run.err.find("[media-player]", at + 1)) {
            EXPECT_FALSE(at == 0 || run.err[at - 1] == '\n') << "a raw player line on the terminal:\n" << run.err;
        }
    };
    r.push_back(std::move(player_lines));

    // A server that took the connection and never answered, as yt-dlp 2023.03 reports it.
    r.push_back(ytdlp_row(
        "open a link whose server connects and never answers",
        "printf '%s\\n' " +
            shell_quoted("ERROR: [generic] None: Unable to download webpage: timed out (caused by "
                         "TimeoutError('timed out')); please report this issue on  "
                         "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template") +
            " >&2\nexit 1\n",
        "open rivulo\n" + open_link("http://127.0.0.1:8766/clip.mp4") + "wait \"no answer came\" 30\ntree\n",
        {"Network error \u2014 check your connection: connected to 127.0.0.1:8766, but no answer came (timed out)"},
        {"could not connect"}));

    // Every yt_dlp_path rivulo cannot use is ignored alike, and said so.
    const std::string used_instead =
        "It is ignored, as any unusable \\\"yt_dlp_path\\\" is, and yt-dlp at $DIR/bin/yt-dlp (PATH) is used instead";
    const std::string status = "yt-dlp 2024.01.01 at $DIR/bin/yt-dlp (PATH)";
    r.push_back(unusable_path_row("runs and fails", "\"/bin/false\"",
                                  {"/false, which is not yt-dlp or does not work: \\\"", used_instead, status}));
    r.push_back(unusable_path_row("is no program", "\"/etc/passwd\"",
                                  {"names /etc/passwd, which is not a program", used_instead, status}));
    r.push_back(unusable_path_row("is a folder", "\"$DIR\"", {"names $DIR, which is a folder", used_instead, status}));
    r.push_back(unusable_path_row("does not exist", "\"$DIR/nope\"",
                                  {"names $DIR/nope, which does not exist", used_instead, status}));
    r.push_back(unusable_path_row("may not run", "\"$DIR/yt-dlp-script\"",
                                  {"names $DIR/yt-dlp-script, which cannot be run", used_instead, status}));
    r.push_back(unusable_path_row("is a number", "5", {"is 5, not a path", used_instead, status}));
    r.push_back(
        profile_row("yt_dlp_path that runs and fails with no other yt-dlp", R"({"yt_dlp_path":"/bin/false"})",
                    "open rivulo\n" + open_link("http://127.0.0.1:9/clip.mp4") + "tree\n",
                    {"yt-dlp not usable: \\\"yt_dlp_path\\\" in the \\\"rivulo\\\" section of config.json names ",
                     "/false, which is not yt-dlp or does not work",
                     "It is ignored, as any unusable \\\"yt_dlp_path\\\" is, and no other yt-dlp was found "
                     "(next to the plug-in, or on PATH). Set \\\"yt_dlp_path\\\" to the yt-dlp program, or "
                     "install yt-dlp"},
                    {"yt-dlp not found:"}));
}

// Items of the queue on their way, failed or waiting, and what the panel and
// the commands then say of them; a file cut short; seeking a link.
void add_queue_and_end_rows(std::vector<ActionRow>& r) {
    const std::string two_items = load_two_items();
    // Named by what happens to it while its address resolves, never playing.
    ActionRow resolving = served_row(
        "a queue item whose address is still resolving", {{"/first.mp4", "First clip", "pattern.mp4"}},
        "open rivulo\n" + two_items +
            "click button:Play/Pause\nwait \"Resolving media...\" 30\ntree\nrun rivulo.queue_status\nnotifications\n"
            "echo RESOLVING-SHOWN\n",
        {"\"Resolving: First clip  Next up: 1\"", "Resolving: First clip. Queue: 1 item upcoming: 1. Second clip",
         "RESOLVING-SHOWN", "\"Now playing: First clip\""});
    resolving.prepare = [served = resolving.prepare](const std::string& dir) {
        served(dir);
        ASSERT_EQ(mkfifo((dir + "/resolve").c_str(), 0600), 0) << std::strerror(errno);
        hold_page(dir, "/first.mp4", dir + "/resolve");
    };
    resolving.mid_run = kelvane::test_support::MidRunAct{
        "RESOLVING-SHOWN", [](const std::string& dir) { release_held_page(dir + "/resolve"); },
        "wait \"Now playing: First clip\" 60\n"};
    resolving.after = [](const std::string&, const kelvane::test_support::ChildResult& run) {
        const std::string before = run.out.substr(0, run.out.find("RESOLVING-SHOWN"));
        EXPECT_EQ(before.find("Now playing"), std::string::npos) << "named playing while it resolves:\n" << before;
    };
    r.push_back(std::move(resolving));

    // A failed item is not passed over: the queue page and queue_status say that it waits, and what moves it on.
    r.push_back(
        served_row("a queue item that fails, with another after it", {{"/notes.txt", "Text B", "notes.txt"}},
                   "open rivulo\nload-state rivulo 1 {\"queue\":[" + queued_item("notes.txt", "Text B") + "," +
                       queued_item("second.mp4", "Second clip") +
                       "]}\nclick button:Play/Pause\nwait \"Failed to open\" 60\nwait \"Failed to play\" 30\ntree\n"
                       "run rivulo.queue_status\nnotifications\n",
                   {"\"Failed to play: Text B  Next up: 1. The queue waits here: Next plays the next item\"",
                    ". The queue waits here: Next plays the next item. Queue: 1 item upcoming: 1. Second clip"},
                   {"Now playing"}));

    // The command only pauses and resumes; it names what the panel's Play/Pause would play.
    r.push_back(host_row("pause with a queue item waiting",
                         "open rivulo\n" + two_items + "tree\nrun rivulo.pause_resume\nnotifications\n",
                         {"\"No media playing (Play/Pause plays First clip)  Next up: 1\"",
                          "Nothing to pause or resume: nothing is playing. The panel's Play/Pause button (or Space) "
                          "plays First clip, which waits in the queue; rivulo.pause_resume only pauses and resumes "
                          "what plays"},
                         {"open a link with rivulo.open_url_clipboard"}));
    r.push_back(served_row("pause after a link ended over a waiting queue", {{"/tone.m4a", "Tone", "tone.m4a"}},
                           "open rivulo\n" + two_items + open_link("http://127.0.0.1:9/tone.m4a") +
                               "wait \"Tone\" 60\nwait \"Stopped\" 60\nrun rivulo.pause_resume\nnotifications\n",
                           {"Nothing to pause or resume: playback ended. The panel's Play/Pause button (or Space) "
                            "plays First clip, which waits in the queue"},
                           {"rivulo.reload plays the link again"}));

    // A file that ends long before the length its index names.
    r.push_back(
        served_row("play a file cut off a second into its 30 s", {{"/cut.mp4", "Cut", "cut_midway.mp4"}},
                   "open rivulo\n" + open_link("http://127.0.0.1:9/cut.mp4") + "wait \"ended early\" 60\ntree\n",
                   {"\"Stopped: the media ended early, at 0:0", " of 0:30; the file is cut short\""}));
    // The same file cut after its index, from a server that does not allow
    // seeking: the cause is the cut, not the seeking.
    r.push_back(
        answered_row("play a recording cut off after its index from a server that does not allow seeking",
                     [] { return one_format_answer(seekless_media_server().url("cut_after_index.mp4"), "Cut short"); },
                     "open rivulo\n" + open_link("http://127.0.0.1:9/cut_after_index") +
                         "wait \"ended before anything played\" 60\ntree\n",
                     {"Playback failed: the stream ended before anything played: FFmpeg read no audio or video from it",
                      "the file is cut short: its index names media past its end"},
                     {"index comes after its media", "does not allow seeking"}));

    // yt-dlp's traceback stays out of the warning the host shows on its terminal.
    ActionRow traceback =
        profile_row("a link while the browser_cookie_source has no cookies on this machine, on the terminal",
                    R"({"yt_dlp_path":"$DIR/yt-dlp","use_browser_cookies":true,"browser_cookie_source":"Chrome"})",
                    "open rivulo\n" + open_link("http://127.0.0.1:9/clip.mp4") + "wait \"found no cookies\" 30\nlog\n",
                    {"stderr (whole): Traceback (most recent call last):"}, {},
                    [](const std::string& dir) { write_ytdlp(dir, kNoCookieDatabaseYtDlp); });
    traceback.err = {"stderr: FileNotFoundError: could not find chrome cookies database"};
    traceback.after = [](const std::string&, const kelvane::test_support::ChildResult& run) {
        EXPECT_EQ(run.err.find("Traceback"), std::string::npos) << run.err;
    };
    r.push_back(std::move(traceback));

    // The slider follows a link's position; a drag says once that it moves only Spotify tracks.
    ActionRow seek =
        served_row("drag the seek slider while a link plays", {{"/first.mp4", "First clip", "pattern.mp4"}},
                   "open rivulo\n" + open_link("http://127.0.0.1:9/first.mp4") +
                       "wait \"Playing\" 60\nslide #52 0.5\nslide #52 0.7\nnotifications\n",
                   {"Seeking works only for Spotify tracks: a link or video plays on from where it is, "
                    "and the seek slider only shows its position"});
    seek.after = [](const std::string&, const kelvane::test_support::ChildResult& run) {
        EXPECT_EQ(count_of(run.out, "Seeking works only for Spotify tracks"), 1u) << run.out;
    };
    r.push_back(std::move(seek));

    // Search switched off in the configuration: no key would help, the configuration does.
    r.push_back(profile_row("cycle the search provider while search is off", R"({"enable_search":false})",
                            "open rivulo\nrun rivulo.search_open\nrun rivulo.search_provider_cycle\nnotifications\n",
                            {"Nothing to change the search provider to: search is off (\\\"enable_search\\\" is "
                             "false in the \\\"rivulo\\\" section of config.json). Set it to true, or remove the "
                             "key, and start rivulo again to search"},
                            {"credentials_status"}));
}

// A server on loopback that takes every connection and never answers, held
// while the row runs.
const kelvane::test_support::SilentTcpPort& silent_server() {
    static const kelvane::test_support::SilentTcpPort port;
    EXPECT_NE(port.port(), 0) << "the silent server did not start";
    return port;
}

// What stands in `out` after the line `from` (the start when empty) and before `to` (the end when empty).
std::string between(const std::string& out, const std::string& from, const std::string& to) {
    const size_t start = from.empty() ? 0 : out.find(from);
    if (start == std::string::npos) return std::string();
    const size_t end = to.empty() ? std::string::npos : out.find(to, start);
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Streams that open slowly or never, retries that come, and what the queue
// and the commands say of an item that failed, was cut, or ended the queue.
void add_open_and_retry_rows(std::vector<ActionRow>& r) {
    // The panel says the stream opens, and frames go on meanwhile; the open
    // gives up at its limit and says why. Opened again, a Stop takes effect at
    // once: nothing of that open is heard of afterwards.
    ActionRow silent = answered_row(
        "open a link whose stream server never answers, and stop it opening again",
        [] {
            return one_format_answer("http://127.0.0.1:" + std::to_string(silent_server().port()) + "/clip.mp4",
                                     "Silent clip");
        },
        "open rivulo\n" + open_link("http://127.0.0.1:9/silent") +
            "wait \"Opening: Silent clip\" 30\ntree\necho OPENING-SHOWN\nwait \"did not answer\" 60\ntree\n"
            "echo FAILURE-SHOWN\n" +
            open_link("http://127.0.0.1:9/silent") +
            "wait \"Opening: Silent clip\" 30\nrun rivulo.stop\nwait \"Stopped\" 10\nframes 60\ntree\n",
        {"\"Opening: Silent clip\"", "\"Opening stream...\"", "OPENING-SHOWN",
         "Failed to open media stream: the server did not answer: 127.0.0.1:",
         " gave nothing to play within 15 s. Check the link and your connection", "FAILURE-SHOWN", "\"Stopped\""});
    silent.after = [](const std::string&, const kelvane::test_support::ChildResult& run) {
        const std::string opening = between(run.out, "", "OPENING-SHOWN");
        EXPECT_NE(opening.find("\"Opening: Silent clip\""), std::string::npos) << run.out;
        EXPECT_EQ(opening.find("did not answer"), std::string::npos) << "failed before it was seen opening:\n"
                                                                     << opening;
        const std::string stopped = between(run.out, "FAILURE-SHOWN", "");
        EXPECT_NE(stopped.find("\"Stopped\""), std::string::npos) << stopped;
        EXPECT_EQ(stopped.find("did not answer"), std::string::npos) << "the stopped open went on:\n" << stopped;
    };
    r.push_back(std::move(silent));
    // Leaving while a stream opens: the open is given up, nothing waits on
    // the server, and nothing is left behind (the sanitized host checks for
    // leaks as it exits).
    const auto opening_silently = [] {
        return one_format_answer("http://127.0.0.1:" + std::to_string(silent_server().port()) + "/clip.mp4",
                                 "Silent clip");
    };
    r.push_back(answered_row(
        "quit while a stream opens", opening_silently,
        "open rivulo\n" + open_link("http://127.0.0.1:9/silent") + "wait \"Opening: Silent clip\" 30\nquit\n",
        {"\"Opening: Silent clip\""}, {"did not answer"}));
    r.push_back(answered_row("close the panel while a stream opens", opening_silently,
                             "open rivulo\n" + open_link("http://127.0.0.1:9/silent") +
                                 "wait \"Opening: Silent clip\" 30\nclose 0\nframes 60\npanels\nlog\nquit\n",
                             {"\"Opening: Silent clip\"", "[session 1] Stopped"}, {"did not answer"}));

    // A refused link is tried again by itself: which try, and when, is said
    // until the tries are over (the first one, unless the machine stalls past
    // its 4 s; the panel's own tests count them down on a clock they move).
    const std::string refused =
        "Network error \u2014 check your connection: could not connect to 127.0.0.1:9 (Connection refused)";
    r.push_back(served_row("a queue item whose link is refused, waiting for its retry", {},
                           "open rivulo\n" + load_two_items() +
                               "click button:Play/Pause\nwait \"trying again in\" 30\ntree\nrun rivulo.pause_resume\n"
                               "run rivulo.queue_status\nnotifications\n",
                           {"\"Failed to play, trying again in ", " of 5): First clip  Next up: 1\"",
                            "Nothing to pause or resume: playback failed (" + refused + "), trying again in ",
                            " of 5). The panel's Play/Pause button (or Space) plays First clip",
                            " of 5): First clip (" + refused + "). Queue: 1 item upcoming: 1. Second clip"},
                           {"The queue waits here", "playback failed (" + refused + ")."}));

    r.push_back(served_row(
        "open a link to an MP4 cut off before its index", {{"/cut.mp4", "Cut before index", "cut_before_index.mp4"}},
        "open rivulo\n" + open_link("http://127.0.0.1:9/cut.mp4") + "wait \"Failed to open\" 60\ntree\n",
        {"Failed to open media stream: the file may be cut short: it begins as an MP4, but its "
         "index is not in it (FFmpeg: \\\"moov atom not found\\\")"},
        {"format was not recognised", "does not lead to audio or video"}));

    // Off in the configuration comes first: opening search would not help.
    r.push_back(profile_row("cycle the search provider while search is off and closed", R"({"enable_search":false})",
                            "open rivulo\nrun rivulo.search_provider_cycle\nnotifications\n",
                            {"Nothing to change the search provider to: search is off (\\\"enable_search\\\" is "
                             "false in the \\\"rivulo\\\" section of config.json)"},
                            {"search is not open"}));

    // The queue's last item ended: no link to reload, and going back to it
    // names it without the hint to start something.
    r.push_back(served_row(
        "play a queue to its end, pause, and go back to its last item", {{"/tone.m4a", "Tone", "tone.m4a"}},
        "open rivulo\nload-state rivulo 1 {\"queue\":[" + queued_item("tone.m4a", "Tone") +
            "]}\nclick button:Play/Pause\nwait \"Now playing: Tone\" 60\nwait \"Stopped\" 60\n"
            "run rivulo.pause_resume\nnotifications\nclick button:Prev\ntree\n",
        {"Nothing to pause or resume: playback ended: the queue played to its end (Prev plays its last item, Tone, "
         "again)",
         "\"Tone\""},
        {"rivulo.reload plays the link again", "Open a playlist or search to start playback"}));
}

std::vector<ActionRow> rows() {
    std::vector<ActionRow> r;
    add_link_answer_rows(r);
    add_queue_and_end_rows(r);
    add_open_and_retry_rows(r);
    // ---- the panel, its buttons and sliders ----
    r.push_back(
        host_row("open the panel", "open rivulo\ntree\n",
                 {"\"No media playing\"", "\"Open a playlist or search to start playback\"", "\"Idle  auto\""}));
    r.push_back(host_row("open another panel", "open rivulo\nrun rivulo.open_panel\npanels\n",
                         {"panel 0 \"Rivulo\"", "panel 1 \"Rivulo\""}));
    r.push_back(host_row("click Repeat", "open rivulo\nclick button:Repeat\ntree\n", {"\"Idle  Repeat All  auto\""}));
    r.push_back(host_row("click Shuffle", "open rivulo\nclick button:Shuffle\ntree\n", {"\"Idle  Shuffle On  auto\""}));
    r.push_back(host_row("move the volume slider", "open rivulo\nslide #55 0.5\ntree\n", {"\"Vol 50%\""}));
    r.push_back(host_row("cycle the quality", "open rivulo\nrun rivulo.quality_cycle\ntree\n", {"\"Idle  1080p\""}));
    r.push_back(
        host_row("open search", "open rivulo\nrun rivulo.search_open\ntree\n", {"\"Type a query and press Enter\""}));
    r.push_back(host_row("save the pane's state", "open rivulo\nsave-state rivulo 1\n",
                         {"\"volume\"", "\"quality\"", "\"queue\""}));

    // ---- commands with nothing to act on ----
    r.push_back(host_row("pause with no panel open", "run rivulo.pause_resume\nnotifications\n",
                         {"Nothing to pause or resume: no rivulo panel is open (open one with rivulo.open_panel)"}));
    r.push_back(host_row("stop with no panel open", "run rivulo.stop\nnotifications\n",
                         {"Nothing to stop: no rivulo panel is open"}));
    r.push_back(host_row("reload with no panel open", "run rivulo.reload\nnotifications\n",
                         {"Nothing to reload: no rivulo panel is open"}));
    r.push_back(host_row("close search with no panel open", "run rivulo.search_close\nnotifications\n",
                         {"Nothing to close: no rivulo panel is open"}));
    r.push_back(host_row("cycle the search provider while search is closed",
                         "open rivulo\nrun rivulo.search_provider_cycle\nnotifications\n",
                         {"search is not open (run rivulo.search_open)"}));
    const std::string nothing_playing =
        "nothing is playing: open a link with rivulo.open_url_clipboard, or play a search result";
    r.push_back(host_row("pause with nothing playing", "open rivulo\nrun rivulo.pause_resume\nnotifications\n",
                         {"Nothing to pause or resume: " + nothing_playing}));
    r.push_back(host_row("stop with nothing playing", "open rivulo\nrun rivulo.stop\nnotifications\n",
                         {"Nothing to stop: " + nothing_playing}));
    r.push_back(host_row("reload with no link opened", "open rivulo\nrun rivulo.reload\nnotifications\n",
                         {"Nothing to reload: no link was opened in this panel (open one with "
                          "rivulo.open_url_clipboard)"}));
    const std::string empty_queue =
        "the queue is empty: search and play a result, or open a link with rivulo.open_url_clipboard";
    r.push_back(host_row("click Play/Pause with an empty queue",
                         "open rivulo\nclick button:Play/Pause\nnotifications\n", {"Nothing to play: " + empty_queue}));
    r.push_back(host_row("click Next with an empty queue", "open rivulo\nclick button:Next\nnotifications\n",
                         {"Nothing to play next: " + empty_queue}));
    r.push_back(host_row("click Prev with an empty queue", "open rivulo\nclick button:Prev\nnotifications\n",
                         {"Nothing to play before this: " + empty_queue}));
    // One item in the queue: nothing before it, nothing after it.
    r.push_back(
        host_row("click Prev and Next on a queue of one",
                 "open rivulo\nload-state rivulo 1 {\"queue\":[{\"provider\":0,\"uri\":\"http://127.0.0.1:9/q.mp4\","
                 "\"title\":\"Queued\",\"subtitle\":\"\",\"duration_ms\":0,\"is_live\":false}]}\n"
                 "click button:Prev\nclick button:Next\nnotifications\n",
                 {"Nothing to play before this: nothing was played before this item",
                  "Nothing to play next: that was the last item in the queue"}));
    r.push_back(host_row("stop twice after a link without yt-dlp",
                         "open rivulo\n" + open_link("http://127.0.0.1:9/clip.mp4") +
                             "run rivulo.stop\nrun rivulo.stop\nrun rivulo.pause_resume\nnotifications\n",
                         {"Nothing to stop: playback is stopped already",
                          "Nothing to pause or resume: playback is stopped (rivulo.reload plays the link again)"}));
    r.push_back(host_row("toggle live only while search is closed",
                         "open rivulo\nrun rivulo.search_live_only_toggle\nnotifications\n",
                         {"Nothing to filter: search is not open"}));

    // ---- status commands ----
    r.push_back(host_row("status without yt-dlp", "run rivulo.status\nnotifications\n",
                         {"\"yt-dlp not found: install yt-dlp or set", "SoundCloud client id not set"}));
    r.push_back(ytdlp_row("status with yt-dlp", "exit 1\n", "run rivulo.status\nnotifications\n",
                          {"yt-dlp 2024.01.01 at $DIR/yt-dlp (config)"}));
    r.push_back(host_row("credentials status", "run rivulo.credentials_status\nnotifications\n",
                         {"YouTube API key: not set. Twitch: client id not set, app token not set"}));
    r.push_back(host_row("queue status of an empty queue", "run rivulo.queue_status\nnotifications\n",
                         {"Nothing upcoming in the queue"}));
    r.push_back(host_row("Spotify login status", "run rivulo.spotify_login_status\nnotifications\n",
                         {"Spotify: disconnected (log in with rivulo.spotify_login)"}));

    // ---- Spotify login ----
    r.push_back(host_row("Spotify login", "run rivulo.spotify_login\nnotifications\nurls\n",
                         {"Spotify login opened in your browser: complete it there"}));
    r.push_back(host_row("Spotify login while one is under way",
                         "run rivulo.spotify_login\nrun rivulo.spotify_login\nnotifications\n",
                         {"A Spotify login is already under way: finish it in your browser"}));
    r.push_back(host_row("Spotify logout with no saved login", "run rivulo.spotify_logout\nnotifications\n",
                         {"There was no saved Spotify login: nothing to remove"}, {"Spotify login removed"}));
    r.push_back(profile_row("Spotify logout with a saved login", "{}", "run rivulo.spotify_logout\nnotifications\n",
                            {"Spotify login removed: it takes effect when rivulo starts again"},
                            {"There was no saved Spotify login"}, [](const std::string& dir) {
                                write_file(
                                    dir + "/profile/vault.json",
                                    R"({"version":1,"entries":[{"namespace":"plugin/spotify","key":"credentials",)"
                                    R"("value_hex":"7b7d"}]})",
                                    0600);
                            }));

    // ---- credentials ----
    // Without a profile the host keeps its vault in memory, until quit.
    const std::string until_quit =
        ". The host keeps its vault in memory (it was started without a profile), so this lasts only until quit: "
        "start the host with a profile to keep it";
    // The key is put to use at once: never "applies when rivulo starts again"
    // beside "lasts only until quit", which together would never apply.
    r.push_back(
        host_row("store a YouTube API key", "clipboard abc\nrun rivulo.set_youtube_api_key\nnotifications\n",
                 {"Stored the YouTube API key in the vault: YouTube search uses the stored API key now" + until_quit},
                 {"applies when rivulo starts again"}));
    r.push_back(profile_row("store a YouTube API key with a profile", "{}",
                            "clipboard abc\nrun rivulo.set_youtube_api_key\nnotifications\n",
                            {"Stored the YouTube API key in the vault: YouTube search uses the stored API key now\""},
                            {"lasts only until quit"}));
    r.push_back(host_row("store a Twitch client id from an empty clipboard",
                         "run rivulo.set_twitch_client_id\nnotifications\n",
                         {"Nothing stored for the Twitch client id: the clipboard is empty"}));
    r.push_back(host_row("clear a key that is set",
                         "clipboard abc\nrun rivulo.set_twitch_app_access_token\n"
                         "run rivulo.clear_twitch_app_access_token\nnotifications\n",
                         {"Cleared the Twitch app token from the vault"}));
    r.push_back(host_row("clear a key that is not set", "run rivulo.clear_soundcloud_client_id\nnotifications\n",
                         {"The SoundCloud client id was not set: nothing to clear"}, {"Failed to clear"}));
    r.push_back(host_row("clear the YouTube key when not set", "run rivulo.clear_youtube_api_key\nnotifications\n",
                         {"The YouTube API key was not set: nothing to clear"}, {"Failed to clear"}));
    r.push_back(host_row("clear the Twitch client id when not set",
                         "run rivulo.clear_twitch_client_id\nnotifications\n",
                         {"The Twitch client id was not set: nothing to clear"}, {"Failed to clear"}));
    r.push_back(host_row("store a SoundCloud client id",
                         "clipboard x\nrun rivulo.set_soundcloud_client_id\nnotifications\n",
                         {"Stored the SoundCloud client id in the vault"}));
    r.push_back(host_row("fetch a Twitch token without a client id",
                         "run rivulo.fetch_twitch_app_token\nnotifications\n",
                         {"no Twitch client id is stored. Set it first with rivulo.set_twitch_client_id"}));
    // A clipboard of blanks reads as empty.
    r.push_back(host_row("fetch a Twitch token with an empty clipboard",
                         "clipboard id\nrun rivulo.set_twitch_client_id\nclipboard \" \"\n"
                         "run rivulo.fetch_twitch_app_token\nnotifications\n",
                         {"No Twitch app token fetched: the clipboard is empty"}));
    r.push_back(host_row("fetch a Twitch token from a service that does not answer",
                         "clipboard id\nrun rivulo.set_twitch_client_id\nclipboard secret\n"
                         "run rivulo.fetch_twitch_app_token\nnotifications\n",
                         {"Could not fetch a Twitch app token: HTTP request failed: could not connect to 127.0.0.1:9 "
                          "(Connection)"}));

    // ---- links from the clipboard ----
    r.push_back(host_row("open an empty clipboard", "open rivulo\nrun rivulo.open_url_clipboard\nnotifications\n",
                         {"Nothing to open: the clipboard is empty"}));
    r.push_back(host_row("open a clipboard that holds no link",
                         "open rivulo\nclipboard hello\nrun rivulo.open_url_clipboard\nnotifications\n",
                         {"The clipboard holds no link: \\\"hello\\\""}));
    r.push_back(host_row("open a link without yt-dlp",
                         "open rivulo\nclipboard http://127.0.0.1:9/clip.mp4\nrun rivulo.open_url_clipboard\ntree\n",
                         {"yt-dlp not found: install yt-dlp or set \\\"yt_dlp_path\\\"", "\"Error  auto\""}));
    r.push_back(ytdlp_row("open a link that is on its way", "sleep 30\n",
                          "open rivulo\nclipboard http://127.0.0.1:9/clip.mp4\nrun rivulo.open_url_clipboard\n"
                          "wait \"Resolving media...\"\ntree\n",
                          {"\"Resolving media...  auto\"", "\"http://127.0.0.1:9/clip.mp4\" style=3"},
                          {"\"Idle  auto\"", "Open a playlist or search to start playback"}));
    r.push_back(ytdlp_row("open a link the server does not have",
                          "echo 'ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found' >&2\nexit 1\n",
                          "open rivulo\nclipboard http://127.0.0.1:9/gone.mp4\nrun rivulo.open_url_clipboard\n"
                          "wait \"Link not found\" 30\ntree\n",
                          {"Link not found: the server answered that nothing is at this address (HTTP 404)"},
                          {"Network error"}));

    const std::string refused =
        "Network error \u2014 check your connection: could not connect to 127.0.0.1:9 "
        "(Connection refused)";
    // The second link's resolve waits until the panel has been seen while it
    // resolves, however fast the refusal would otherwise come.
    ActionRow after_played = served_row(
        "open a failing link after one that played", {{"/first.mp4", "First clip", "pattern.mp4"}},
        "open rivulo\n" + open_link("http://127.0.0.1:9/first.mp4") + "wait \"Playing\" 60\n" +
            open_link("http://127.0.0.1:9/other.mp4") + "tree\necho RESOLVING-SHOWN\n",
        {"\"http://127.0.0.1:9/other.mp4\" style=", "\"Resolving media...  auto\"", "RESOLVING-SHOWN", refused},
        {"First clip", "\"Network error \u2014 check your connection\""});
    after_played.prepare = [served = after_played.prepare](const std::string& dir) {
        served(dir);
        ASSERT_EQ(mkfifo((dir + "/resolve").c_str(), 0600), 0) << std::strerror(errno);
        hold_page(dir, "/other.mp4", dir + "/resolve");
    };
    after_played.mid_run = kelvane::test_support::MidRunAct{
        "RESOLVING-SHOWN", [](const std::string& dir) { release_held_page(dir + "/resolve"); },
        "wait \"could not connect\" 30\ntree\n"};
    r.push_back(std::move(after_played));
    r.push_back(
        served_row("open a link that is a web page saved as a video", {{"/page.mp4", "Not a video", "not_media.mp4"}},
                   "open rivulo\n" + open_link("http://127.0.0.1:9/page.mp4") + "wait \"Failed to open\" 60\ntree\n",
                   {"Failed to open media stream: its format was not recognised (Invalid data found when "
                    "processing input): the link does not lead to audio or video"}));
    r.push_back(
        served_row("open a link that holds subtitles only", {{"/words.srt", "Words", "subtitles.srt"}},
                   "open rivulo\n" + open_link("http://127.0.0.1:9/words.srt") + "wait \"Failed to open\" 60\ntree\n",
                   {"Failed to open media stream: no audio or video found in it"}));
    // FFmpeg's own line about the refused connection goes to the log, which
    // shows it as the plug-in's, never raw on the terminal.
    r.push_back(served_row(
        "open a link whose stream is on a closed port", {{"/clip.mp4", "Clip", "http://127.0.0.1:9/stream.mp4"}},
        "open rivulo\n" + open_link("http://127.0.0.1:9/clip.mp4") + "wait \"Failed to open\" 60\ntree\nlog\n",
        {"Failed to open media stream: could not connect to 127.0.0.1:9 (Connection refused)",
         "[ffmpeg] tcp: Connection to tcp://127.0.0.1:9 failed: Connection refused"},
        {"@ 0x"}));
    // ---- search ----
    r.push_back(host_row("search YouTube without yt-dlp", search_with(1, "No search provider"),
                         {"No search provider configured for YouTube: yt-dlp not found: install yt-dlp"}));
    r.push_back(host_row("search SoundCloud without a client id", search_with(2, "No search provider"),
                         {"No search provider configured for SoundCloud: no SoundCloud client id is stored: copy "
                          "one to the clipboard, run rivulo.set_soundcloud_client_id"}));
    r.push_back(host_row("search Twitch without a client id", search_with(3, "No search provider"),
                         {"No search provider configured for Twitch: Twitch search needs a Twitch client id"}));
    r.push_back(host_row("search Spotify while not logged in", search_with(0, "No search provider"),
                         {"No search provider configured for Spotify: Spotify is not logged in: run "
                          "rivulo.spotify_login"}));
    // The key is there, the service is not: the search says which server did not answer.
    r.push_back(profile_row("search YouTube when its service does not answer", "{}", search_with(1, "Network error"),
                            {"Network error \u2014 check your connection: could not connect to 127.0.0.1:9"}, {},
                            [](const std::string& dir) {
                                write_file(dir + "/profile/vault.json",
                                           R"({"version":1,"entries":[{"namespace":"plugin/rivulo",)"
                                           R"("key":"youtube_api_key","value_hex":"6b6579"}]})",
                                           0600);
                            }));
    r.push_back(profile_row("search while search is off", R"({"enable_search":false})",
                            search_with(1, "No search provider"), {"search is off"}));

    // ---- configuration ----
    r.push_back(profile_row("yt_dlp_path that is a number", R"({"yt_dlp_path":5})", "notifications\n",
                            {"\\\"yt_dlp_path\\\" in the \\\"rivulo\\\" section of config.json is 5, not a path"}));
    r.push_back(profile_row("yt_dlp_path that is no program", R"({"yt_dlp_path":"/etc/passwd"})", "notifications\n",
                            {"names /etc/passwd, which is not a program (neither a script nor an executable file)"},
                            {"chmod"}));
    // (GNU's false answers --version, and fails.)
    r.push_back(
        profile_row("yt_dlp_path that runs and fails", R"({"yt_dlp_path":"/bin/false"})", "notifications\n",
                    {"/false, which is not yt-dlp or does not work: \\\"", "/false --version\\\" ended with code 1",
                     "Set \\\"yt_dlp_path\\\" to the yt-dlp program, or install yt-dlp"}));
    r.push_back(profile_row(
        "yt_dlp_path that is a script without the right to run", R"({"yt_dlp_path":"$DIR/yt-dlp-script"})",
        "notifications\n", {"names $DIR/yt-dlp-script, which cannot be run (it is not executable: chmod +x it)"}, {},
        [](const std::string& dir) { write_file(dir + "/yt-dlp-script", "#!/bin/sh\necho 2024.01.01\n", 0644); }));
    r.push_back(profile_row("yt_dlp_path that does not exist", R"({"yt_dlp_path":"$DIR/nope"})",
                            "open rivulo\nclipboard http://127.0.0.1:9/clip.mp4\nrun rivulo.open_url_clipboard\ntree\n",
                            {"names $DIR/nope, which does not exist. It is ignored"}, {"install yt-dlp or set"}));
    r.push_back(profile_row("yt_dlp_path that is a folder", R"({"yt_dlp_path":"$DIR"})",
                            "open rivulo\nclipboard http://127.0.0.1:9/clip.mp4\nrun rivulo.open_url_clipboard\ntree\n",
                            {"names $DIR, which is a folder, not the yt-dlp program"}, {"posix_spawn"}));
    const std::string where_to_fix = ". Fix it in the \\\"rivulo\\\" section of config.json";
    r.push_back(profile_row("default_quality that is unknown", R"({"default_quality":"huge"})", "notifications\n",
                            {"default_quality"}));
    r.push_back(profile_row("default_quality that is a number", R"({"default_quality":5})", "notifications\n",
                            {"Configuration key \\\"default_quality\\\": 5 is not a text in double quotes; using "
                             "\\\"auto\\\"" +
                             where_to_fix}));
    r.push_back(profile_row(
        "a key rivulo does not know", R"({"default_qualty":"720p"})", "notifications\n",
        {"Configuration key \\\"default_qualty\\\" is not a rivulo setting; it is ignored" + where_to_fix}));
    // Named at start, and every link yt-dlp then refuses for it says why.
    r.push_back(profile_row(
        "browser_cookie_source that is unknown",
        R"({"yt_dlp_path":"$DIR/yt-dlp","use_browser_cookies":true,"browser_cookie_source":"netscape"})",
        "notifications\nopen rivulo\n" + open_link("http://127.0.0.1:9/clip.mp4") +
            "wait \"takes no cookies\" 30\ntree\n",
        {"\\\"netscape\\\" is not one of the browsers rivulo knows yt-dlp to take cookies from (rivulo's own list: "
         "brave, chrome, chromium, edge, firefox, opera, safari, vivaldi, whale; the yt-dlp installed may know more "
         "or fewer); it is passed to yt-dlp as written",
         "Failed to resolve URL: yt-dlp takes no cookies from \\\"netscape\\\", the \\\"browser_cookie_source\\\""},
        {}, [](const std::string& dir) { write_ytdlp(dir, kCookieRefusingYtDlp); }));
    r.push_back(
        profile_row("master_volume out of range", R"({"master_volume":7})", "notifications\n", {"master_volume"}));
    r.push_back(profile_row("browse_provider that is unknown", R"({"browse_provider":"Radio"})", "notifications\n",
                            {"browse_provider"}));
    r.push_back(profile_row("sidebar closed", R"({"sidebar_open":false})", "open rivulo\ntree\n",
                            {"first: column #1 spacing=8 [hidden"}));

    // ---- what the panel and the commands name: stored keys, cookie sources,
    //      the pane's volume, the queue's playing item, commands that do
    //      nothing, service keys in the configuration, vault failures, the
    //      audio streams left behind ----
    const std::string in_use_now = "SoundCloud search uses the stored client id now";
    r.push_back(host_row(
        "store a SoundCloud client id and search with it at once",
        "clipboard sc-id\nrun rivulo.set_soundcloud_client_id\n" + search_with(2, "Network error") + "notifications\n",
        {"Stored the SoundCloud client id in the vault: " + in_use_now + until_quit,
         "Network error \u2014 check your connection: could not connect to 127.0.0.1:9"},
        {"no SoundCloud client id is stored", "applies when rivulo starts again"}));
    r.push_back(profile_row("store a SoundCloud client id with a profile", "{}",
                            "clipboard sc-id\nrun rivulo.set_soundcloud_client_id\nnotifications\n",
                            {"Stored the SoundCloud client id in the vault: " + in_use_now + "\""},
                            {"lasts only until quit", "applies when rivulo starts again"}));
    r.push_back(host_row("clear a SoundCloud client id and search",
                         "clipboard sc-id\nrun rivulo.set_soundcloud_client_id\n"
                         "run rivulo.clear_soundcloud_client_id\n" +
                             search_with(2, "No search provider") + "notifications\n",
                         {"Cleared the SoundCloud client id from the vault: SoundCloud search is off now",
                          "No search provider configured for SoundCloud: no SoundCloud client id is stored"}));
    r.push_back(host_row("store a Twitch client id without an app token",
                         "clipboard id\nrun rivulo.set_twitch_client_id\nnotifications\n",
                         {"Stored the Twitch client id in the vault: Twitch search needs an app token "
                          "(rivulo.set_twitch_app_access_token or rivulo.fetch_twitch_app_token)"},
                         {"start rivulo again"}));
    const std::string cookie_section =
        R"({"yt_dlp_path":"$DIR/yt-dlp","use_browser_cookies":true,"browser_cookie_source":")";
    r.push_back(profile_row(
        "browser_cookie_source the installed yt-dlp does not know", cookie_section + R"(whale"})",
        "wait-log \"Cookie source\" 30\nnotifications\n",
        {"yt-dlp takes no cookies from \\\"whale\\\", the \\\"browser_cookie_source\\\" (the yt-dlp here knows brave, "
         "chrome, chromium, edge, firefox, opera, safari, vivaldi)"},
        {"vivaldi, whale"}, [](const std::string& dir) { write_ytdlp(dir, kCookieRefusingYtDlp); }));
    // The log keeps yt-dlp's own output as it came; the panel and the
    // notifications say the cause in words.
    ActionRow no_cookies = profile_row(
        "browser_cookie_source whose cookies are not on this machine", cookie_section + R"(Chrome"})",
        "wait-log \"Cookie source\" 30\nnotifications\nopen rivulo\n" + open_link("http://127.0.0.1:9/clip.mp4") +
            "wait \"found no cookies\" 30\ntree\n",
        {"No link plays through yt-dlp until the \\\"browser_cookie_source\\\" in rivulo's configuration is mended: "
         "yt-dlp found no cookies of \\\"Chrome\\\": this machine has no chrome cookie database where yt-dlp looks "
         "for one (/home/user/.config/google-chrome)",
         "Failed to resolve URL: yt-dlp found no cookies of \\\"Chrome\\\": this machine has no chrome cookie "
         "database"},
        {}, [](const std::string& dir) { write_ytdlp(dir, kNoCookieDatabaseYtDlp); });
    no_cookies.after = [](const std::string&, const kelvane::test_support::ChildResult& run) {
        EXPECT_EQ(run.out.find("{browser_name}"), std::string::npos) << run.out;
    };
    r.push_back(std::move(no_cookies));
    r.push_back(host_row("restore a pane's volume", "open rivulo\nload-state rivulo 1 {\"volume\":0.5}\ntree\n",
                         {"\"Vol 50%\""}, {"\"Vol 100%\""}));
    r.push_back(served_row(
        "restore a link and a queue of another item", {{"/first.mp4", "First clip", "pattern.mp4"}},
        "open rivulo\nload-state rivulo 1 {\"url\":\"http://127.0.0.1:9/first.mp4\",\"queue\":"
        "[{\"provider\":1,\"uri\":\"http://127.0.0.1:9/second.mp4\",\"title\":\"Second\","
        "\"subtitle\":\"\",\"duration_ms\":0,\"is_live\":false}]}\n"
        "wait \"Playing\" 60\ntree\nrun rivulo.queue_status\nnotifications\n",
        {"\"Now playing: First clip  Next up: 1\"", "Now playing: First clip. Queue: 1 item upcoming: 1. Second"},
        {"Now playing: Second"}));
    // A link from the clipboard takes the panel from the queue's item, which
    // waits at the front of the queue: the link's end passes over nothing.
    ActionRow link_over_item = served_row(
        "open a link while a queue item plays, and let the link end",
        {{"/first.mp4", "First clip", "pattern.mp4"},
         {"/second.mp4", "Second clip", "pattern.mp4"},
         {"/tone.m4a", "Tone", "tone.m4a"}},
        "open rivulo\nload-state rivulo 1 {\"queue\":[" + queued_item("first.mp4", "First clip") + "," +
            queued_item("second.mp4", "Second clip") +
            "]}\nclick button:Play/Pause\nwait \"Now playing: First clip  Next up: 1\" 60\nwait \"Playing\" 60\n" +
            open_link("http://127.0.0.1:9/tone.m4a") +
            "wait \"Tone\" 60\nwait \"Stopped\" 60\nframes 30\ntree\nrun rivulo.queue_status\nnotifications\n"
            "click button:Play/Pause\nwait \"Now playing: First clip  Next up: 1\" 60\nwait \"Playing\" 60\nlog\n",
        {"\"No media playing (Play/Pause starts the queue)  Next up: 2\"",
         "Queue: 2 items upcoming: 1. First clip, 2. Second clip"},
        {"Playback started: \"Second clip\"", "Now playing: Second clip"});
    link_over_item.after = [](const std::string&, const kelvane::test_support::ChildResult& run) {
        EXPECT_EQ(count_of(run.out, "Playback started: \"First clip\""), 2u) << "Play/Pause plays the item again";
    };
    r.push_back(std::move(link_over_item));
    // Items wait and nothing plays: the queue is not empty, and Play/Pause starts it.
    r.push_back(host_row("restore a link that fails and a queue of two other items",
                         "open rivulo\nload-state rivulo 1 {\"url\":\"http://127.0.0.1:9/link.mp4\",\"queue\":[" +
                             queued_item("first.mp4", "First clip") + "," + queued_item("second.mp4", "Second clip") +
                             "]}\ntree\n",
                         {"\"No media playing (Play/Pause starts the queue)  Next up: 2\"", "\"Error  auto\""},
                         {"Queue is empty  Next up"}));
    // The queue page and queue_status name an item playing only while it plays.
    const std::string two_items = load_two_items();
    r.push_back(host_row("a queue item whose playback fails",
                         "open rivulo\n" + two_items +
                             "click button:Play/Pause\nwait \"yt-dlp not found\" 30\ntree\n"
                             "run rivulo.queue_status\nnotifications\n",
                         {"\"Failed to play: First clip  Next up: 1. The queue waits here: Next plays the next item\"",
                          "Failed to play: First clip (yt-dlp not found: install yt-dlp or set \\\"yt_dlp_path\\\" in "
                          "rivulo's configuration). The queue waits here: Next plays the next item. Queue: 1 item "
                          "upcoming: 1. Second clip"},
                         {"Now playing"}));
    r.push_back(host_row("restore a queue and play nothing",
                         "open rivulo\n" + two_items + "tree\nrun rivulo.queue_status\nnotifications\n",
                         {"\"No media playing (Play/Pause plays First clip)  Next up: 1\"",
                          "No media playing (Play/Pause plays First clip). Queue: 1 item upcoming: 1. Second clip"},
                         {"Now playing"}));
    r.push_back(served_row("pause and stop a queue item", {{"/first.mp4", "First clip", "pattern.mp4"}},
                           "open rivulo\nload-state rivulo 1 {\"queue\":[" + queued_item("first.mp4", "First clip") +
                               "]}\nclick button:Play/Pause\nwait \"Playing\" 60\nclick button:Play/Pause\n"
                               "wait \"Paused: First clip\" 30\nrun rivulo.stop\nwait \"Stopped\" 30\ntree\n",
                           {"\"No media playing (Play/Pause plays First clip)\""}, {"Now playing: First clip"}));
    r.push_back(ytdlp_row("cycle the search provider with only one set up", "exit 1\n",
                          "open rivulo\nrun rivulo.search_open\nrun rivulo.search_provider_cycle\nnotifications\n",
                          {"Nothing to change the search provider to: YouTube is the only search provider set up"}));
    r.push_back(host_row("close search while it is not open", "open rivulo\nrun rivulo.search_close\nnotifications\n",
                         {"Nothing to close: search is not open (rivulo.search_open opens it)"}));
    ActionRow service_keys = profile_row(
        "service keys in the configuration that cannot be used", R"({"soundcloud_client_id":5,"twitch_client_id":""})",
        "notifications\n",
        {"Configuration key \\\"soundcloud_client_id\\\" holds a number, not a text in double quotes; it is ignored. "
         "Store the SoundCloud client id with rivulo.set_soundcloud_client_id and remove the key" +
             where_to_fix,
         "Configuration key \\\"twitch_client_id\\\" is empty; it is ignored. Store the Twitch client id with "
         "rivulo.set_twitch_client_id and remove the key"});
    service_keys.after = [](const std::string&, const kelvane::test_support::ChildResult& run) {
        EXPECT_EQ(count_of(run.out, "\\\"soundcloud_client_id\\\" holds"), 1u) << run.out;
        EXPECT_EQ(count_of(run.out, "\\\"twitch_client_id\\\" is empty"), 1u) << run.out;
    };
    r.push_back(std::move(service_keys));
    r.push_back(profile_row(
        "Spotify logout with a vault that cannot be read", "{}", "run rivulo.spotify_logout\nnotifications\n",
        {"Could not remove the Spotify login from the vault: vault unavailable: "}, {"returned -1"},
        [](const std::string& dir) { write_file(dir + "/profile/vault.json", "not a vault", 0600); }));
    r.push_back(
        host_row("open the panel and list the audio streams", "open rivulo\nstreams\n", {"created"}, {"playing"}));
    r.push_back(served_row("list the audio streams after a clip ended", {{"/tone.m4a", "Tone", "tone.m4a"}},
                           "open rivulo\n" + open_link("http://127.0.0.1:9/tone.m4a") +
                               "wait \"Playing\" 60\nwait \"Stopped\" 60\nstreams\n",
                           {"created"}, {"playing,"}));

    // ---- environment ----
    for (const char* variable : {"KELVANE_RIVULO_YOUTUBE", "KELVANE_RIVULO_SOUNDCLOUD", "KELVANE_RIVULO_TWITCH"}) {
        for (const char* value : {"127.0.0.1:8443", "http://"}) {
            ActionRow row = host_row(std::string(variable) + " set to " + value, "notifications\n",
                                     {std::string(variable) + " is \\\"" + value + "\\\", not an https origin"});
            for (EnvChange& change : row.env) {
                if (change.name == variable) change.value = value;
            }
            r.push_back(std::move(row));
        }
    }
    return r;
}

class RivuloActions : public kelvane::test_support::ActionTableTest {};

TEST_P(RivuloActions, AnswersWhereThePersonLooks) {
    run_row();
}

INSTANTIATE_TEST_SUITE_P(Rows, RivuloActions, testing::ValuesIn(kelvane::test_support::by_address(rows())),
                         kelvane::test_support::row_name);

}  // namespace
}  // namespace rivulo_actions_test
