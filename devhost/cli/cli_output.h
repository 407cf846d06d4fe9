#pragma once
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::devhost {

// Where the command line's answers go: output lines to `out`, every failure as
// one "error: ..." line to `err`, counted. While a numbered input line runs,
// each failure names it ("line 7: ..."). Nothing printed from input or from a
// plug-in carries control bytes.
class CliOutput {
public:
    CliOutput(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    void fail(const std::string& message);
    // One line of output, control bytes escaped.
    void say(const std::string& line);
    // Each line, or "(no <what>)" when there are none.
    void listing(const std::vector<std::string>& lines, const char* what);

    int errors() const { return errors_; }
    // "line 7: " while a numbered line runs; empty otherwise.
    const std::string& where() const { return where_; }
    void set_where(std::string where) { where_ = std::move(where); }
    // The streams themselves, for text that is escaped already (a widget tree).
    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }

private:
    std::ostream& out_;
    std::ostream& err_;
    int errors_ = 0;
    std::string where_;
};

}  // namespace kelvane::devhost
