/*
 * Builds the program's --help text as one string: a fixed block of options, then the command list
 * the caller passes in, then how targets are written, a list of every widget kind wrapped to fit
 * the terminal, and fixed notes on input, output, exit status and an example session. Only the
 * kind list is worked out at run time. Everything else is literal text, so a new option or note is
 * added by editing the literals below.
 */
#include "devhost/cli/cli_usage.h"

#include "devhost/services/widget_tree.h"

namespace kelvane::devhost {

std::string usage_text(const std::string& commands) {
    // Heads the first line of the kind list. Later names go on after it on the same line while
    // they fit.
    std::string kinds = "KIND is one of:";
    // Index in kinds where the current output line starts, so kinds.size() - line_start is that
    // line's length so far.
    size_t line_start = 0;
    // Takes kind_name of each integer from 0 up to WidgetKind::header_footer, cast to the enum, so
    // the list follows the enum's order and ends with header_footer.
    for (int k = 0; k <= static_cast<int>(WidgetKind::header_footer); ++k) {
        std::string name = kind_name(static_cast<WidgetKind>(k));
        // Wraps before a name that would take the line past 86 characters. For example, with 80
        // characters on the line, a 9-letter name gives 80 + 9 = 89 > 86, so that name starts a
        // new line. A 5-letter name gives 85 and stays on the current line.
        if (kinds.size() - line_start + name.size() > 86) {
            kinds += "\n ";
            // line_start points at the space just added, not at the newline, so that space counts
            // toward the new line's length. Together with the blank put before each name, wrapped
            // lines are indented by two.
            line_start = kinds.size() - 1;
        }
        // Each name gets a blank before it and a comma after it, except header_footer, the last,
        // which ends the sentence with a period.
        kinds += " " + name + (k == static_cast<int>(WidgetKind::header_footer) ? "." : ",");
    }
    // commands is put in after "Commands:" as given, so it must carry its own line breaks. kinds
    // follows the target rules it belongs to and gets its closing newline here.
    return "usage: kelvane-devhost --plugin PATH [--plugin PATH ...] [--profile DIR] [--script FILE]\n"
           "                       [--keep-going] [--frames N] [--frame-time SECONDS | --realtime | --fps N]\n"
           "                       [--live] [--echo] [--capture SOURCE] [--echo-log] [--gl-on-demand]\n"
           "       kelvane-devhost --help | --version\n"
           "\n"
           "Loads Kelvane plug-ins into a stand-in terminal, runs frames and takes commands\n"
           "from the script file, or else from standard input, one per line.\n"
           "\n"
           "  --plugin PATH       a plug-in library to load (repeat for more)\n"
           "  --profile DIR       keep configuration, vault and log file in DIR (else in memory)\n"
           "  --script FILE       read commands from FILE instead of standard input; the script\n"
           "                      stops at its first failed command, naming its line\n"
           "  --keep-going        run the rest of the script after a failed command\n"
           "  --frames N          frames to run after loading (default 1)\n"
           "  --frame-time S      frame time in seconds handed to the plug-ins (default 1/60)\n"
           "  --realtime          hand the real time since the previous frame instead\n"
           "  --fps N             N frames a second, paced to the real clock (sound plays in real time)\n"
           "  --live              keep running frames (at --fps, 60 unless given) while standard input\n"
           "                      is quiet, as the terminal does: what peers send arrives unasked\n"
           "  --echo              print each line from standard input (\"> open murmel\") before it runs\n"
           "  --capture SOURCE    what the audio capture hears: silence (the default: nothing is\n"
           "                      delivered) or sine[:HZ[:AMPLITUDE]] (1000 Hz, 0.5 unless given),\n"
           "                      made at 48 kHz from the frame times\n"
           "  --echo-log          print log lines to standard error as they come\n"
           "  --gl-on-demand      make the GL context only when something is drawn (a canvas, an\n"
           "                      effect, a pane), not before the plug-ins start: quicker for plug-ins\n"
           "                      that draw nothing; one that looks GL up when it starts finds none\n"
           "  --help              this text\n"
           "  --version           the program's version and the plug-in interface it speaks\n"
           "\n"
           "Commands:\n" +
           commands +
           "\n"
           "A TARGET is #HANDLE, a widget's text or placeholder, KIND:TEXT (button:Save), or KIND:\n"
           "alone for the one shown widget of that kind (slider:). `tree` shows the handles.\n"
           "A placeholder names its input only while the input is empty: once text is typed,\n"
           "use the handle or KIND: (text_input:).\n" +
           kinds +
           "\n"
           "PANEL, dialog ID and each panel's PANE (for save-state) are listed by `panels`.\n"
           "A CHORD is keys joined by +: Ctrl+Shift+P, Alt+Enter, Escape, F5, /.\n"
           "Texts with blanks go in double quotes. Each action is followed by one frame.\n"
           "load-state takes its JSON as written to the end of the line: what save-state printed, pasted.\n"
           "A plug-in's load_state answers nothing: what it took shows in its panel, its log and its next\n"
           "save-state; a text that is not JSON is not handed over. After --as-is any text is handed over\n"
           "exactly as written to the end of the line (or as one word in double quotes gives it), as a\n"
           "host hands back what it saved, damaged or not: load-state zephalo 1 --as-is {\"num_bars\":\n"
           "Plug-in faults the host catches are printed as they happen (\"devhost fault: ...\").\n"
           "Frames that make up more than a second show their progress when standard error is a terminal.\n"
           "Audio streams play as frames pass: a frame of 1/60 s plays 1/60 s of every started stream;\n"
           "`streams` shows where each is and `wav` saves what one has played.\n"
           "Warnings and errors a plug-in logs while a command runs are shown after it (\"logged: WARN ...\"),\n"
           "those it logs while it starts before the first command;\n"
           "when standard input is a terminal they are shown as they come, also between commands.\n"
           "A line may start with the prompt \"devhost> \" (as copied from a README); it is left out.\n"
           "Exit status: 0 fine; 1 a plug-in could not be loaded (nothing runs then), a command failed\n"
           "or the host caught plug-in faults; 2 bad arguments, a script that cannot be read or a profile\n"
           "folder that cannot be made.\n"
           "\n"
           "Example, with the devhost's own test plug-in (bash scripts/demo.sh builds both into build/release):\n"
           "  build/release/devhost/kelvane-devhost --plugin build/release/plugins/devhost_probe.so\n"
           "  devhost> commands\n"
           "  devhost> run devhost_probe.open_panel\n"
           "  devhost> tree\n"
           "  devhost> type Name \"a b\"\n"
           "  devhost> click button:Ping\n"
           "  devhost> canvas canvas: probe.png\n"
           "  devhost> run devhost_probe.tone\n"
           "  devhost> frames 30\n"
           "  devhost> streams\n"
           "  devhost> wav 1 tone.wav\n";
}

}  // namespace kelvane::devhost
