/*
 * Makes paths absolute by splitting them on slashes into a stack of pieces and joining the result
 * with leading slashes. Within the stack, ".." pops and "." or empty pieces vanish. A relative
 * path is first laid over a base, or over the current directory. For example, base "/a/b" with
 * "../c" stacks a, b, pops b, pushes c and gives "/a/c".
 */
#include "vistrel/absolute_path.h"

#include <vector>

#include "platform/file_access.h"

namespace kelvane::vistrel {
namespace {

void append_pieces(std::string_view text, std::vector<std::string_view>& pieces) {
    while (!text.empty()) {
        const size_t slash = text.find('/');
        const std::string_view piece = text.substr(0, slash);
        if (piece == "..") {
            // A ".." at the root is dropped, so "/.." becomes "/".
            if (!pieces.empty()) pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
}

}  // namespace

std::string normalise_path(std::string_view base, std::string_view path) {
    std::vector<std::string_view> pieces;
    // An absolute path ignores the base entirely; an empty path gives the base itself, normalised.
    if (path.empty() || path.front() != '/') append_pieces(base, pieces);
    append_pieces(path, pieces);
    if (pieces.empty()) return "/";
    std::string out;
    for (const std::string_view piece : pieces) {
        out.push_back('/');
        out.append(piece);
    }
    return out;
}

std::optional<std::string> absolute_path(const std::string& path) {
    if (!path.empty() && path.front() == '/') return normalise_path("/", path);
    const std::optional<std::string> here = platform::current_directory();
    if (!here) return std::nullopt;
    return normalise_path(*here, path);
}

}  // namespace kelvane::vistrel
