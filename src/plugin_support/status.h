#pragma once
// "Worked, or failed with a reason": the one result shape of the support code.
// No exceptions cross a plug-in boundary, so failures travel as values, and
// neither may be dropped unread: a caller that means to ignore one says so
// with a (void) cast and a comment why.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kelvane {

enum class StatusKind : uint8_t {
    ok,
    unavailable,  // the host offers no entry for it (a null table entry)
    missing,      // the thing asked for is not there (no such vault entry...)
    failed,       // the host refused or reported an error
};

class [[nodiscard]] Status {
public:
    Status() = default;  // ok

    static Status ok() { return {}; }
    static Status unavailable(std::string reason) { return {StatusKind::unavailable, std::move(reason)}; }
    static Status missing(std::string reason) { return {StatusKind::missing, std::move(reason)}; }
    static Status failed(std::string reason) { return {StatusKind::failed, std::move(reason)}; }

    bool is_ok() const { return kind_ == StatusKind::ok; }
    explicit operator bool() const { return is_ok(); }
    StatusKind kind() const { return kind_; }
    const std::string& reason() const { return reason_; }  // empty when ok

private:
    Status(StatusKind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

    StatusKind kind_ = StatusKind::ok;
    std::string reason_;
};

// A value, or the Status that says why there is none.
template <class T>
class [[nodiscard]] Result {
public:
    // Both convert implicitly, so a function returns either a value or a Status.
    Result(T value) : value_(std::move(value)) {}
    // A failure. An ok Status carries no value, so it is turned into a failure
    // rather than left as a result that claims success and holds nothing.
    Result(Status failure) : status_(std::move(failure)) {
        if (status_.is_ok()) status_ = Status::failed("no value");
    }

    bool is_ok() const { return value_.has_value(); }
    explicit operator bool() const { return is_ok(); }
    const Status& status() const { return status_; }
    StatusKind kind() const { return status_.kind(); }
    const std::string& reason() const { return status_.reason(); }

    // Only when is_ok().
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }

    T value_or(T fallback) const& { return value_ ? *value_ : std::move(fallback); }

private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace kelvane
