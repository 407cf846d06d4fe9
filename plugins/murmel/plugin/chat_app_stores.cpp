// ChatApp's stores: the chat history with its attachments and the trust
// decisions, opened at start-up; what could not be opened is said in the log,
// in a notification and in the panel's status line.
#include "murmel/app/utf8_cursor.h"
#include "murmel/plugin/chat_app.h"

namespace kelvane::plugin::murmel {
namespace {

// The folder a database lives in.
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

void ChatApp::open_chat_store() {
    const std::string path = ChatStore::db_path(model_.config().node_id);
    std::string why;
    if (!chat_store_.open(path, &why)) {
        log_.info("Failed to open store: " + path + " (" + why + ")");
        storage_loss_.history = true;
        return;
    }
    if (!chat_store_.create_schema()) log_.warn("Store schema could not be made: " + path);
    log_.info("Store opened: " + path);
    model_.set_conversations(chat_store_.load_conversations());
    std::vector<ChatMessage> first_page;
    if (!model_.conversations().empty()) {
        const uint64_t id = model_.conversations().front().id;
        model_.select_conversation(id);
        first_page = chat_store_.load_messages(id, kMessagePageSize, 0);
        ConversationDraft stored = chat_store_.load_draft(id);
        draft_ = std::move(stored.text);
        // The stored cursor is clamped here too: whatever inserts at it must
        // not land past the text or inside a character.
        cursor_byte_ = clamp_to_utf8_boundary(draft_, stored.cursor_byte);
    }
    open_blob_store(path);
    // Previews are looked up only once the attachment store is open.
    model_.set_messages(views_with_previews(first_page));
}

void ChatApp::open_blob_store(const std::string& chat_path) {
    const size_t dot = chat_path.rfind('.');
    const std::string blob_dir = (dot == std::string::npos ? chat_path : chat_path.substr(0, dot)) + "_blobs";
    if (!blob_store_.open(chat_store_.connection(), blob_dir)) {
        log_.info("Failed to init blob store");
        return;
    }
    log_.info("Blob store opened: " + blob_dir);
    // A file half received when murmel last ended never completes: its card
    // says so instead of waiting for it.
    if (const size_t failed = blob_store_.fail_unfinished_incoming(); failed != 0)
        log_.info("Unfinished incoming attachments marked failed: " + std::to_string(failed));
    // Attachments still work without previews; the log says why none appear.
    if (std::string why; !preview_generator_.set_temp_dir(blob_dir + "/tmp", &why))
        log_.warn("Image previews cannot be made: " + why);
}

void ChatApp::open_trust_store() {
    const std::string trust_path = trust_db_path();
    if (trust_store_.open(trust_path)) {
        log_.info("Trust store opened: " + trust_path);
        return;
    }
    log_.warn("Trust store unavailable \xE2\x80\x94 peer trust will not persist.");
    storage_loss_.trust = true;
}

void ChatApp::note_store_write(bool written, const std::string& what) const {
    if (!written && chat_store_.is_open()) log_.warn("Chat store: " + what + " was not saved");
}

void ChatApp::report_storage_loss() {
    if (!storage_loss_.any()) return;
    const std::string folder =
        folder_of(storage_loss_.history ? ChatStore::db_path(model_.config().node_id) : trust_db_path());
    const char* what = storage_loss_.history && storage_loss_.trust ? "Chat history and trust decisions are"
                       : storage_loss_.history                      ? "Chat history is"
                                                                    : "Trust decisions are";
    // The log has said which store failed; the user is told where they look.
    notify(std::string(what) + " not kept: cannot write to " + folder, "error", 5);
}

std::string ChatApp::storage_note() const {
    if (storage_loss_.history && storage_loss_.trust) return "History and trust not kept";
    if (storage_loss_.history) return "History not kept";
    if (storage_loss_.trust) return "Trust not kept";
    return {};
}

}  // namespace kelvane::plugin::murmel
