#include "murmel/app/message_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <type_traits>
#include <variant>

namespace kelvane::plugin::murmel {

std::string first_text_of(const ChatMessage& message) {
    for (const ContentPart& part : message.parts) {
        if (const auto* text = std::get_if<TextPart>(&part)) return text->text;
        if (const auto* notice = std::get_if<NoticePart>(&part)) return notice->text;
    }
    return {};
}

MessageView make_message_view(const ChatMessage& message, uint64_t own_node_id) {
    MessageView view;
    view.id = message.id;
    if (message.kind == kMessageSystem) view.role = kRoleSystem;
    else view.role = message.sender_node_id == own_node_id ? kRoleOwn : kRolePeer;
    view.sender_name = message.sender_name;
    view.delivery_state = message.delivery_state;
    view.text = first_text_of(message);

    for (const ContentPart& part : message.parts) {
        const Attachment* attachment = nullptr;
        if (const auto* image = std::get_if<ImagePart>(&part)) {
            attachment = &image->attachment;
            view.attachment_kind = kAttachmentImage;
            view.attachment_tag = "[Image]";
        } else if (const auto* gif = std::get_if<GifPart>(&part)) {
            attachment = &gif->attachment;
            view.attachment_kind = kAttachmentGif;
            view.attachment_tag = "[GIF]";
        } else if (const auto* file = std::get_if<FilePart>(&part)) {
            attachment = &file->attachment;
            view.attachment_kind = kAttachmentFile;
            view.attachment_tag = "[File]";
        }
        if (attachment == nullptr) continue;
        view.attachment_name = attachment->text;
        view.attachment_size = attachment->size;
        view.attachment_width = attachment->width;
        view.attachment_height = attachment->height;
        view.blob_id = attachment->blob_id;
        if (view.text.empty()) view.text = view.attachment_name;
        break;
    }

    if (message.created_at_ms != 0) {
        const auto seconds = static_cast<std::time_t>(static_cast<uint64_t>(message.created_at_ms) / 1000u);
        std::tm local{};
        if (localtime_r(&seconds, &local) != nullptr) {
            // Hours and minutes are two digits each; room for any int keeps the compiler sure of it.
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%02d:%02d", local.tm_hour, local.tm_min);
            view.time_text = buffer;
        }
    }
    return view;
}

std::string sender_display_name(std::string_view name) {
    return name.empty() ? std::string("unknown") : std::string(name);
}

bool is_image_mime(std::string_view mime) {
    return mime == "image/png" || mime == "image/jpeg" || mime == "image/gif";
}

std::string mime_from_extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(name.substr(dot));
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".gif") return "image/gif";
    if (ext == ".bmp") return "image/bmp";
    if (ext == ".webp") return "image/webp";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".pdf") return "application/pdf";
    if (ext == ".txt") return "text/plain";
    if (ext == ".zip") return "application/zip";
    return "application/octet-stream";
}

std::string format_byte_size(uint64_t n) {
    char buffer[32];
    if (n < 1024) {
        std::snprintf(buffer, sizeof buffer, "%llu B", static_cast<unsigned long long>(n));
        return buffer;
    }
    const double k = static_cast<double>(n) / 1024.0;
    if (k < 10.0) std::snprintf(buffer, sizeof buffer, "%.1f KB", k);
    else if (k < 1024.0) std::snprintf(buffer, sizeof buffer, "%.0f KB", k);
    else {
        const double m = k / 1024.0;
        std::snprintf(buffer, sizeof buffer, m < 10.0 ? "%.1f MB" : "%.0f MB", m);
    }
    return buffer;
}

namespace {
constexpr const char* kSep = " \xE2\x80\xA2 ";
}

std::string message_meta_text(const MessageView& view) {
    if (view.role == kRoleSystem) return view.time_text;
    std::string text = view.role == kRolePeer && !view.sender_name.empty() ? view.sender_name : std::string("You");
    if (!view.time_text.empty()) text += kSep + view.time_text;
    if (view.role == kRoleOwn) {
        static const char* const kWords[] = {"Sending", "Sent", "Delivered", "Failed"};
        if (view.delivery_state >= 0 && view.delivery_state <= 3)
            text += std::string(kSep) + kWords[view.delivery_state];
    }
    return text;
}

std::string attachment_label(const MessageView& view) {
    if (view.attachment_kind == kAttachmentNone) return {};
    std::string text = view.attachment_name;
    if (view.attachment_width > 0 && view.attachment_height > 0)
        text += kSep + std::to_string(view.attachment_width) + "x" + std::to_string(view.attachment_height);
    if (view.attachment_size != 0) text += kSep + format_byte_size(view.attachment_size);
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
            return "Transfer failed";
        case kTransferUnavailable:
            return "Unavailable";
        default:
            return {};
    }
    const long p = std::clamp(progress_percent(view.transfer_progress), 0L, 100L);
    return text + kSep + std::to_string(p) + "%";
}

std::string build_header_signature(const ChatModel& model) {
    const PanelViewModel snap = model.snapshot();
    std::string s = model.config().room + "|" + model.config().username + "|" + std::to_string(model.total_unread()) +
                    "|" + model.identity_text();
    const ConversationItem* sel = nullptr;
    for (const ConversationItem& item : snap.items) {
        if (item.id == snap.selected_conversation_id) sel = &item;
    }
    if (sel != nullptr) {
        s += "|" + std::to_string(sel->id) + "|" + sel->title + "|" + std::to_string(sel->unread_count);
        const Conversation* c = nullptr;
        for (const Conversation& conv : model.conversations()) {
            if (conv.id == sel->id) c = &conv;
        }
        s += "|" + std::to_string(c != nullptr ? c->remote_node_id : 0);
        // The status line and the typing line follow these at once.
        s += "|" + std::to_string(sel->typing) + std::to_string(sel->peer_known) + std::to_string(sel->peer_connected);
    } else {
        s += "|0||0|0|000";
    }
    s += "|" + std::to_string(snap.identity_available) + "|" + snap.typing_text;
    return s;
}

std::string build_conversation_signature(const ChatModel& model) {
    std::string s =
        std::to_string(model.selected_conversation_id()) + "|" + std::to_string(model.conversations().size());
    for (const Conversation& c : model.conversations()) {
        s += "|" + std::to_string(c.id) + ":" + c.title + ":" + std::to_string(c.unread_count) + ":" + c.last_preview +
             ":" + (c.typing != 0 ? "1" : "0") + ":" + std::to_string(c.updated_at_ms);
    }
    return s;
}

std::string build_message_signature(const ChatModel& model) {
    const Conversation* sel = nullptr;
    for (const Conversation& c : model.conversations()) {
        if (c.id == model.selected_conversation_id()) sel = &c;
    }
    std::string s = std::to_string(model.selected_conversation_id()) + "|" + (sel != nullptr ? sel->typing_name : "") +
                    "|" + std::to_string(model.messages().size());
    for (const MessageView& v : model.messages()) {
        s += "|" + std::to_string(v.id) + ":" + std::to_string(v.role) + ":" + v.sender_name + ":" + v.text + ":" +
             v.time_text + ":" + std::to_string(v.delivery_state) + ":" + std::to_string(v.attachment_kind) + ":" +
             std::to_string(v.blob_id) + ":" + std::to_string(v.transfer_state) + ":" +
             std::to_string(v.preview_state) + ":" + std::to_string(v.preview_blob_id) + ":" + v.preview_path + ":" +
             std::to_string(v.preview_width) + "x" + std::to_string(v.preview_height) + ":" +
             std::to_string(progress_percent(v.transfer_progress));
    }
    return s;
}

}  // namespace kelvane::plugin::murmel
