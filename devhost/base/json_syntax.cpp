#include "devhost/base/json_syntax.h"

#include <algorithm>
#include <cstddef>

#include <nlohmann/json.hpp>

namespace kelvane::devhost {
namespace {

using nlohmann::json;

// Builds nothing: only the first error's place and account are kept.
class SyntaxCheck : public nlohmann::json_sax<json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        position_ = position;
        // "[json.exception.parse_error.101] parse error at line 1, column 8: syntax error ...": the
        // place is worked out here from the position, the account is kept.
        const std::string what = ex.what();
        const size_t column = what.find("column ");
        const size_t colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
        account_ = colon == std::string::npos ? what : what.substr(colon + 2);
        return false;
    }

    size_t position() const { return position_; }
    const std::string& account() const { return account_; }

private:
    size_t position_ = 0;
    std::string account_;
};

}  // namespace

std::optional<std::string> json_syntax_error(std::string_view text) {
    SyntaxCheck check;
    if (json::sax_parse(text.begin(), text.end(), &check)) return std::nullopt;
    // The parser counts the bytes it read, the offending one included.
    const size_t offset = std::min(check.position() > 0 ? check.position() - 1 : 0, text.size());
    const std::string_view before = text.substr(0, offset);
    const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    const size_t line_start = before.rfind('\n');
    const size_t column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + check.account();
}

}  // namespace kelvane::devhost
