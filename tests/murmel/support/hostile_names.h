#pragma once
// File names a peer may offer, each with the name it must be kept under: in
// the transfer's record, in the downloads folder and in the notification that
// names the received file. One table for every place a peer's name lands.

#include <string>
#include <vector>

namespace murmel_test {

struct HostileName {
    std::string offered;
    std::string kept;
};

inline const std::string kReplacement = "\xEF\xBF\xBD";

inline std::vector<HostileName> hostile_file_names() {
    return {
        // C0 controls and DEL go: no escape sequence or line break survives.
        {"bell\x07\x1b[2J.txt", "bell[2J.txt"},
        {"two\nlines\r.txt", "twolines.txt"},
        {"tab\tdel\x7f.txt", "tabdel.txt"},
        {std::string("nul\0inside.txt", 14), "nulinside.txt"},
        // C1 controls (CSI, NEL) become U+FFFD.
        {"csi\xC2\x9B"
         "31m.txt",
         "csi" + kReplacement + "31m.txt"},
        {"nel\xC2\x85.txt", "nel" + kReplacement + ".txt"},
        // Bidirectional overrides and isolates go, so the real extension shows.
        {"invoice\xE2\x80\xAEtxt.exe", "invoicetxt.exe"},
        {"a\xE2\x80\xAA"
         "b\xE2\x80\xAC"
         "c.pdf",
         "abc.pdf"},
        {"x\xE2\x81\xA6y\xE2\x81\xA9.png", "xy.png"},
        // Bytes that are not UTF-8 become U+FFFD.
        {"bad\xFF.bin", "bad" + kReplacement + ".bin"},
        {"over\xC0\xAFlong", "over" + kReplacement + kReplacement + "long"},
        // Device names of the shipped platform, in any case, with or without extensions.
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"Aux.tar.gz", "_Aux.tar.gz"},
        {"nUl", "_nUl"},
        {"PRN.log", "_PRN.log"},
        {"COM1", "_COM1"},
        {"com9.dat", "_com9.dat"},
        {"LPT1.txt", "_LPT1.txt"},
        {"lpt5", "_lpt5"},
        {"CON \xE2\x80\xAE.txt", "_CON .txt"},
        {"nul.", "_nul"},
        // Near misses are names like any other.
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"COM10.txt", "COM10.txt"},
        {"lpt.txt", "lpt.txt"},
        {"icon.png", "icon.png"},
        // Trailing dots and spaces go (the shipped platform drops them itself).
        {"report.txt.", "report.txt"},
        {"report.txt . .", "report.txt"},
        {"spaces   ", "spaces"},
        // Folders, drives and streams never come along.
        {"../../etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"C:evil.exe", "Cevil.exe"},
        {"notes.txt:hidden", "notes.txthidden"},
        // Characters the shipped platform refuses in a name become '_'.
        {"a<b>c.txt", "a_b_c.txt"},
        {"\"quoted\".txt", "_quoted_.txt"},
        {"pipe|name?.txt", "pipe_name_.txt"},
        {"star*.*", "star_._"},
        {"C:\\dir\\what?.txt", "what_.txt"},
        {"con?.txt", "con_.txt"},
        {"???", "___"},
        // Nothing usable left: a safe name of its own.
        {"..", "file"},
        {".", "file"},
        {"...", "file"},
        {"", "file"},
        {"dir/", "file"},
        {"\x1b\x7f\xE2\x80\xAE", "file"},
        {" . ", "file"},
        {"normal name.pdf", "normal name.pdf"},
    };
}

}  // namespace murmel_test
