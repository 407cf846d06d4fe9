#pragma once
#include <cstddef>
#include <memory>
#include <string_view>

namespace kelvane::dusklet {

// Overwrites memory in a way the compiler may not drop.
void wipe_bytes(void* data, size_t size);

// A credentials text held in one allocation that is wiped before it is
// released; never copied, so no stray copy outlives it.
class SecretText {
public:
    SecretText() = default;
    ~SecretText() { clear(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;

    void assign(std::string_view text);
    void clear();
    std::string_view view() const { return {data_.get() ? data_.get() : "", size_}; }
    bool empty() const { return size_ == 0; }

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

}  // namespace kelvane::dusklet
