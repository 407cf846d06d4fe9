/*
 * Opens the history, attachment and trust stores, and records in loss_ each of the history and
 * trust stores that failed to open, so that report_loss and loss_note can tell the user once. The
 * attachment store needs the history's connection, so it is opened after open_history, and close
 * shuts it before that connection. close also removes the until-quit files that
 * passing_history_path claimed.
 */
#include "murmel/plugin/chat_stores.h"

#include "platform/app_paths.h"

namespace kelvane::plugin::murmel {
bool ChatStores::open_history(const std::string& path) {
    std::string why;
    if (!chat_.open(path, &why)) {
        shared_.log.info("Failed to open store: " + path + " (" + why + ")");
        // Counted as lost, so report_loss names the history; a schema that fails below is only
        // warned about, and the store still counts as opened.
        loss_.history = true;
        return false;
    }
    if (!chat_.create_schema()) shared_.log.warn("Store schema could not be made: " + path);
    shared_.log.info("Store opened: " + path);
    return true;
}

// For "/d/h.db" the name is "h.db" and the stem "h", and the claim is made in parent_dir of the
// path plus "/until_quit"; a name without ".db" is used whole as the stem.
std::string ChatStores::passing_history_path(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string stem = name.ends_with(".db") ? name.substr(0, name.size() - 3) : name;
    std::string why;
    const std::string claimed = passing_.claim(platform::parent_dir(path) + "/until_quit", stem, &why);
    // An empty claim means the folder could not be had: the run then writes its history to the
    // ordinary path rather than keeping none.
    if (claimed.empty()) {
        shared_.log.warn("This run's history could not be kept apart (" + why + "); it stays in " + path);
        return path;
    }
    return claimed;
}

std::optional<std::string> ChatStores::open_attachments(const std::string& chat_path) {
    // The path is cut at its last dot, so "/d/h.db" gives "/d/h_blobs"; a path without any dot
    // gets "_blobs" appended whole.
    const size_t dot = chat_path.rfind('.');
    const std::string blob_dir = (dot == std::string::npos ? chat_path : chat_path.substr(0, dot)) + "_blobs";
    if (!blobs_.open(chat_.connection(), blob_dir)) {
        shared_.log.info("Failed to init blob store");
        return std::nullopt;
    }
    shared_.log.info("Blob store opened: " + blob_dir);
    // A file half received when murmel last ended never completes: its card
    // says so instead of waiting for it.
    if (const size_t failed = blobs_.fail_unfinished_incoming(); failed != 0)
        shared_.log.info("Unfinished incoming attachments marked failed: " + std::to_string(failed));
    return blob_dir;
}

void ChatStores::open_trust() {
    const std::string trust_path = trust_db_path();
    if (trust_.open(trust_path)) {
        shared_.log.info("Trust store opened: " + trust_path);
        return;
    }
    shared_.log.warn("Trust store unavailable \xE2\x80\x94 peer trust will not persist.");
    loss_.trust = true;
}

void ChatStores::close() {
    // The attachment store's statements live on the history's connection.
    blobs_.close();
    chat_.close();
    trust_.close();
    // Runs after all three stores are closed.
    passing_.remove();
}

void ChatStores::note_unsaved(const std::string& what) const {
    if (chat_.is_open()) shared_.log.warn("Chat store: " + what + " was not saved");
}

void ChatStores::report_loss() const {
    if (!loss_.any()) return;
    const std::string folder =
        platform::parent_dir(loss_.history ? ChatStore::db_path(model_.config().node_id) : trust_db_path());
    const char* what = loss_.history && loss_.trust ? "Chat history and trust decisions are"
                       : loss_.history              ? "Chat history is"
                                                    : "Trust decisions are";
    // The log has said which store failed; the user is told where they look.
    shared_.notices.tell(std::string(what) + " not kept: cannot write to " + folder, NoticeLevel::error, 5);
}

std::string ChatStores::loss_note() const {
    if (loss_.history && loss_.trust) return "History and trust not kept";
    if (loss_.history) return "History not kept";
    if (loss_.trust) return "Trust not kept";
    return {};
}

}  // namespace kelvane::plugin::murmel
