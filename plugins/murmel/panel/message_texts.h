#pragma once
// The small texts of a message bubble, worked out from its view.

#include <cstdint>
#include <string>

#include "murmel/app/chat_model.h"

namespace kelvane::plugin::murmel {

// The separator of the panel's texts: a blank, U+2022 and a blank.
inline constexpr const char* kTextSeparator = " \xE2\x80\xA2 ";

// "1023 B", "1.0 KiB", "10 KiB", "1.0 MiB", "5120 MiB".
std::string format_byte_size(uint64_t bytes);

// A count with its digits in groups of three: "16,777,216".
std::string grouped_digits(uint64_t n);

// Who wrote it, when, and for an own message how far it got.
std::string message_meta_text(const MessageView& view);
// The attachment's name, size in pixels and bytes; empty without one.
std::string attachment_label(const MessageView& view);
// "Uploading • 40%", "Transfer failed" ...; empty without a transfer to tell of.
std::string transfer_status_text(const MessageView& view);
// A fraction 0..1 as a whole percentage, halves away from zero (not clamped).
long progress_percent(float fraction);

}  // namespace kelvane::plugin::murmel
