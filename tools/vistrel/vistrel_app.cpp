#include "vistrel/vistrel_app.h"

#include <string_view>

#include "platform/terminal.h"
#include "vistrel/command_line.h"
#include "vistrel/frame_text.h"
#include "vistrel/graphics_frames.h"
#include "vistrel/image_sender.h"
#include "vistrel/terminal_probe.h"
#include "vistrel/usage.h"

namespace kelvane::vistrel {
namespace {

int usage_failure(std::FILE* err) {
    write_usage(err);
    return 1;
}

// The answer is what a script asked for: output that refuses it fails the run,
// as it does show's frames.
int answer(std::string_view line, std::FILE* out, std::FILE* err) {
    if (platform::write_past_buffer(out, line.data(), line.size())) return 0;
    std::fputs("Error: failed to write the answer to standard output\n", err);
    return 1;
}

int run_query(FrameWriter& frames, std::FILE* out, std::FILE* err) {
    if (kelvane_named_by_environment()) return answer("Kelvane terminal detected (TERM_PROGRAM)\n", out, err);
    const ProbeOutcome outcome = probe_graphics_support(frames, platform::kStandardInput, platform::kStandardOutput);
    if (outcome == ProbeOutcome::answered) return answer("Kelvane graphics protocol supported\n", out, err);
    // The answer alone would leave the person guessing what to change.
    std::fprintf(err, "Kelvane terminal not detected\n%s\n", not_detected_reason(outcome).c_str());
    return 1;
}

int run_show(const std::vector<std::string>& args, FrameWriter& frames, std::FILE* err) {
    if (!kelvane_named_by_environment() &&
        probe_graphics_support(frames, platform::kStandardInput, platform::kStandardOutput) != ProbeOutcome::answered) {
        std::fputs(
            "Image display requires Kelvane terminal.\n"
            "Set TERM_PROGRAM=kelvane or use a Kelvane terminal session.\n",
            err);
        return 1;
    }
    ShowArguments parsed = parse_show_arguments(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!parsed.error.empty()) {
        std::fprintf(err, "%s\n", parsed.error.c_str());
        return usage_failure(err);
    }
    if (parsed.paths.empty()) {
        std::fputs("Error: no image files specified\n", err);
        return usage_failure(err);
    }
    DisplayOptions& options = parsed.options;
    if (!options.force_inline) options.stdout_is_tty = platform::is_terminal(platform::kStandardOutput);
    ImageSender sender(frames, err);
    // As cat and ls do: every file is tried, and a file not shown makes the
    // whole run fail, so a script can tell.
    bool all_shown = true;
    for (const std::string& path : parsed.paths) {
        const bool to_terminal = options.stdout_is_tty || platform::is_terminal(platform::kStandardOutput);
        const bool shown = options.force_inline || !to_terminal ? sender.send_image_inline(path, options)
                                                                : sender.send_image_by_path(path, options);
        all_shown = all_shown && shown;
    }
    return all_shown ? 0 : 1;
}

}  // namespace

int run_vistrel(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    if (args.empty()) return usage_failure(err);
    // Asked for, the usage is an answer rather than a complaint.
    if (args.front() == "--help") return answer(usage_text(), out, err);
    FrameWriter frames(out);
    if (args.front() == "--query") {
        // A word after it is a mistake the person would never hear of
        // otherwise: the query ran and answered as if it were not there.
        if (args.size() > 1) {
            std::fprintf(err, "Unknown argument: %s\n", printable_name(args[1]).c_str());
            return usage_failure(err);
        }
        return run_query(frames, out, err);
    }
    if (args.front() == "show") return run_show(args, frames, err);
    // The usage alone would leave the person guessing which word was wrong.
    if (!args.front().empty() && args.front().front() == '-') {
        std::fprintf(err, "%s\n", misplaced_option_error(args.front()).c_str());
    } else {
        std::fprintf(err, "Unknown command: %s\n", printable_name(args.front()).c_str());
    }
    return usage_failure(err);
}

}  // namespace kelvane::vistrel
