#pragma once
// A flag set for one scope and cleared when it ends, also when an exception
// leaves it: a panel marks the time it writes its own widgets, so that a
// host calling the widgets' callbacks back for those writes is not taken
// for the user.
//
//   ScopedFlag writing(updating_);   // callbacks check `updating_`

namespace kelvane {

class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace kelvane
