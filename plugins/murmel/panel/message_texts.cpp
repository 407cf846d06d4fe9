/*
 * Works out the small texts a message bubble shows from its view: the meta line, the attachment
 * label and the transfer status, with byte sizes and grouped digits as helpers. Each is a plain
 * function of its arguments, and the pieces inside one text are joined with kTextSeparator.
 */
#include "murmel/panel/message_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvane::plugin::murmel {

std::string format_byte_size(uint64_t n) {
    char buffer[32];
    if (n < 1024) {
        std::snprintf(buffer, sizeof buffer, "%llu B", static_cast<unsigned long long>(n));
        return buffer;
    }
    // Binary units, as the limits beside them are given ("16 MiB"): a file
    // of exactly the limit reads "16 MiB", not a size that seems another.
    const double k = static_cast<double>(n) / 1024.0;
    // Worked: 1536 bytes gives k = 1.5, so "1.5 KiB"; 10240 gives k = 10, so "10 KiB"; 16777216
    // gives k = 16384 and m = 16, so "16 MiB".
    if (k < 10.0) std::snprintf(buffer, sizeof buffer, "%.1f KiB", k);
    else if (k < 1024.0) std::snprintf(buffer, sizeof buffer, "%.0f KiB", k);
    else {
        const double m = k / 1024.0;
        std::snprintf(buffer, sizeof buffer, m < 10.0 ? "%.1f MiB" : "%.0f MiB", m);
    }
    return buffer;
}

std::string grouped_digits(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits from it to the end:
        // for "16777216" (8 digits) that is before i = 2 and i = 5, so "16,777,216".
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string message_meta_text(const MessageView& view) {
    if (view.role == kRoleSystem) return view.time_text;
    // A peer without a sender name reads "You", the same as an own message.
    std::string text = view.role == kRolePeer && !view.sender_name.empty() ? view.sender_name : std::string("You");
    if (!view.time_text.empty()) text += kTextSeparator + view.time_text;
    if (view.role == kRoleOwn) {
        static const char* const kWords[] = {"Sending", "Sent", "Delivered", "Failed"};
        // delivery_state indexes kWords directly; a value outside 0..3 adds no word rather than
        // reading past the array.
        if (view.delivery_state >= 0 && view.delivery_state <= 3)
            text += std::string(kTextSeparator) + kWords[view.delivery_state];
    }
    return text;
}

std::string attachment_label(const MessageView& view) {
    if (view.attachment_kind == kAttachmentNone) return {};
    std::string text = view.attachment_name;
    // Pixel size only when both sides are positive and byte size only when nonzero, e.g. "cat.png
    // • 640x480 • 1.5 KiB" or just "cat.png".
    if (view.attachment_width > 0 && view.attachment_height > 0)
        text += kTextSeparator + std::to_string(view.attachment_width) + "x" + std::to_string(view.attachment_height);
    if (view.attachment_size != 0) text += kTextSeparator + format_byte_size(view.attachment_size);
    return text;
}

long progress_percent(float fraction) {
    return std::lround(static_cast<double>(fraction) * 100.0);
}

std::string transfer_status_text(const MessageView& view) {
    if (view.attachment_kind == kAttachmentNone) return {};
    std::string text;
    switch (view.transfer_state) {
        case kTransferUploading:
            text = "Uploading";
            break;
        case kTransferDownloading:
            text = "Downloading";
            break;
        case kTransferFailedState:
            // Failed and unavailable transfers return with no percentage; any other state falls to
            // default and yields an empty text.
            return view.transfer_note.empty() ? std::string("Transfer failed")
                                              : "Transfer failed" + std::string(kTextSeparator) + view.transfer_note;
        case kTransferUnavailable:
            return "Unavailable";
        default:
            return {};
    }
    // progress_percent does not clamp, so a fraction of 1.2 would give 120; the clamp shows it as
    // 100.
    const long p = std::clamp(progress_percent(view.transfer_progress), 0L, 100L);
    return text + kTextSeparator + std::to_string(p) + "%";
}

}  // namespace kelvane::plugin::murmel
