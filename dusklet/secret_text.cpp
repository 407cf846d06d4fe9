/*
 * Keeps credential text in one heap buffer and wipes it with explicit_bzero whenever it is
 * cleared, reassigned, move-assigned over or destroyed.
 */
#include "dusklet/secret_text.h"

#include <string.h>  // explicit_bzero
#include <cstring>

namespace kelvane::dusklet {

void wipe_bytes(void* data, size_t size) {
    // A null pointer or zero size is skipped, so clear on an empty object does nothing.
    if (data != nullptr && size > 0) explicit_bzero(data, size);
}

SecretText::SecretText(SecretText&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) {
    // The source is left with a null buffer and size 0, so its destructor wipes nothing the new
    // owner holds.
    other.size_ = 0;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        // Wipes the old secret before taking the new one; the self check stops it from wiping its
        // own text.
        clear();
        data_ = std::move(other.data_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

void SecretText::assign(std::string_view text) {
    clear();
    // One extra byte holds a NUL, so view().data() can also be read as a C string.
    data_ = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(data_.get(), text.data(), text.size());
    data_[text.size()] = '\0';
    size_ = text.size();
}

void SecretText::clear() {
    // Wiping size_ + 1 bytes covers the terminator too.
    if (data_) wipe_bytes(data_.get(), size_ + 1);
    data_.reset();
    size_ = 0;
}

}  // namespace kelvane::dusklet
