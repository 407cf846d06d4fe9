/*
 * Creates the ids and times of this node's own messages and turns stored messages into the
 * MessageView records the panel draws. A view's role comes from the message kind and sender, and
 * its text from the first text or notice part. Its card fields come from the first part that
 * carries an attachment, and its clock text is the local HH:MM. row_preview_of builds a view of
 * its own to borrow the card's name or tag. The MIME helpers match fixed lists of strings.
 */
#include "murmel/app/message_view.h"

#include <cstdio>
#include <ctime>
#include <random>
#include <variant>

#include "murmel/app/message_times.h"
#include "murmel/protocol/clock.h"
#include "plugin_support/overloaded.h"

namespace kelvane::plugin::murmel {

uint64_t next_message_id() {
    // Seeded once from random_device on the first call; each later call draws the next value of
    // that one sequence.
    static std::mt19937_64 rng(std::random_device{}());
    return rng();
}

int64_t next_message_time() {
    // Host thread only, like every message this node creates.
    static MessageTimes times;
    // The one static MessageTimes keeps the last stamp between calls, so two calls in the same
    // millisecond 5000 return 5000 and then 5001.
    return times.next(now_ms());
}

ChatMessage make_text_message(uint64_t id, uint64_t conversation_id, uint64_t sender, const std::string& name,
                              const std::string& text, int64_t created_at_ms) {
    ChatMessage m;
    m.id = id;
    m.conversation_id = conversation_id;
    m.sender_node_id = sender;
    m.sender_name = name;
    m.created_at_ms = created_at_ms;
    m.kind = kMessageNormal;
    m.parts.push_back(TextPart{text});
    m.delivery_state = kDeliverySending;
    return m;
}

namespace {

// The text a part shows as the message's words; none for an attachment.
const std::string* words_of(const ContentPart& part) {
    // Every alternative has its own lambda and there is no catch-all, so a new ContentPart
    // alternative fails to compile here until it is handled.
    return std::visit(Overloaded{
                          [](const TextPart& text) -> const std::string* { return &text.text; },
                          [](const NoticePart& notice) -> const std::string* { return &notice.text; },
                          [](const ImagePart&) -> const std::string* { return nullptr; },
                          [](const GifPart&) -> const std::string* { return nullptr; },
                          [](const FilePart&) -> const std::string* { return nullptr; },
                      },
                      part);
}

// What a part shows as the message's card; no attachment for words.
struct CardOf {
    const Attachment* attachment = nullptr;
    int32_t kind = kAttachmentNone;
    const char* tag = "";
};

CardOf card_of(const ContentPart& part) {
    // The returned pointer points into the part itself, so a CardOf is good only while the
    // message's parts live; make_message_view copies its fields out at once.
    return std::visit(Overloaded{
                          [](const TextPart&) { return CardOf{}; },
                          [](const NoticePart&) { return CardOf{}; },
                          [](const ImagePart& image) {
                              return CardOf{&image.attachment, kAttachmentImage, "[Image]"};
                          },
                          [](const GifPart& gif) {
                              return CardOf{&gif.attachment, kAttachmentGif, "[GIF]"};
                          },
                          [](const FilePart& file) {
                              return CardOf{&file.attachment, kAttachmentFile, "[File]"};
                          },
                      },
                      part);
}

}  // namespace

std::string first_text_of(const ChatMessage& message) {
    for (const ContentPart& part : message.parts) {
        // Parts are read in order, so a message of [image, text "hi"] gives "hi".
        if (const std::string* words = words_of(part)) return *words;
    }
    return {};
}

std::string row_preview_of(const ChatMessage& message) {
    std::string text = first_text_of(message);
    if (!text.empty()) return text;
    // The card's own words: its name, else the tag it shows.
    const MessageView card = make_message_view(message, 0);
    // An image with an empty name gives "[Image]"; a file named "a.pdf" gives "a.pdf".
    return card.attachment_name.empty() ? card.attachment_tag : card.attachment_name;
}

MessageView make_message_view(const ChatMessage& message, uint64_t own_node_id) {
    MessageView view;
    view.id = message.id;
    // A system message takes the system role whoever sent it; any other is Own only when its
    // sender is own_node_id.
    if (message.kind == kMessageSystem) view.role = kRoleSystem;
    else view.role = message.sender_node_id == own_node_id ? kRoleOwn : kRolePeer;
    view.sender_name = message.sender_name;
    view.created_at_ms = message.created_at_ms;
    view.delivery_state = message.delivery_state;
    view.text = first_text_of(message);

    for (const ContentPart& part : message.parts) {
        const CardOf card = card_of(part);
        const Attachment* attachment = card.attachment;
        // Parts without an attachment are skipped, and the break below stops at the first card, so
        // a later attachment is never shown.
        if (attachment == nullptr) continue;
        view.attachment_kind = card.kind;
        view.attachment_tag = card.tag;
        view.attachment_name = attachment->text;
        view.attachment_size = attachment->size;
        view.attachment_width = attachment->width;
        view.attachment_height = attachment->height;
        view.blob_id = attachment->blob_id;
        // A message that is only an attachment shows its name as its text; rebuild_message_list
        // hides that copy again.
        if (view.text.empty()) view.text = view.attachment_name;
        break;
    }

    // A time of 0 leaves time_text empty.
    if (message.created_at_ms != 0) {
        // Whole seconds, e.g. 90061000 ms gives 90061, then broken into local time.
        const auto seconds = static_cast<std::time_t>(static_cast<uint64_t>(message.created_at_ms) / 1000u);
        std::tm local{};
        // When localtime_r fails, time_text stays empty.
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

// Exact strings only: "image/bmp" and "image/webp", which mime_from_extension can return, are not
// counted.
bool is_image_mime(std::string_view mime) {
    return mime == "image/png" || mime == "image/jpeg" || mime == "image/gif";
}

std::string mime_from_extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A name with no point, such as "README", is octet-stream; "a.tar.gz" is matched on ".gz" and
    // falls through to octet-stream too.
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(name.substr(dot));
    for (char& c : ext) {
        // ASCII letters are lowered so that "PHOTO.JPG" matches ".jpg".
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

}  // namespace kelvane::plugin::murmel
