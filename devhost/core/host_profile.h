#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane::devhost {

// The profile folder the host keeps its files in (made private at start, or
// why it could not be) and the problems met while the host started, which a
// person reads before anything runs: the folder, the GL context, a file a
// service could not read. Without a profile folder every file is kept in memory.
class HostProfile {
public:
    // Makes the folder and its logs/ folder, private to the user; an empty
    // `dir` asks for none.
    explicit HostProfile(std::string dir);

    // A file of the profile folder; empty without a profile.
    std::string path(std::string_view leaf) const;
    // Why the folder could not be made; empty when it was (or none was asked for).
    const std::string& error() const { return error_; }

    const std::vector<std::string>& problems() const { return problems_; }
    void report(std::string problem) { problems_.push_back(std::move(problem)); }

private:
    std::string dir_;
    std::string error_;
    std::vector<std::string> problems_;
};

}  // namespace kelvane::devhost
