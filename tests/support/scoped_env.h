#pragma once
// Sets or clears an environment variable for one scope and puts the old value
// (or its absence) back when the scope ends.

#include <cstdlib>
#include <optional>
#include <string>

namespace kelvane::test_support {

class ScopedEnv {
public:
    // A null `value` clears the variable for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace kelvane::test_support
