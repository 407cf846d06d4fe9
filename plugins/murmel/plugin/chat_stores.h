#pragma once
// The stores the application keeps: the chat history, the attachments (on
// the history's database connection) and the trust decisions. Opens them at
// start-up, says once what could not be opened (in the log, a notification
// and the panel's status line) and closes them, the attachments before the
// connection they live on; a history that lasts only until quit goes then.
// What goes into them is the other parts' matter.

#include <optional>
#include <string>

#include "murmel/app/chat_model.h"
#include "murmel/app/chat_store.h"
#include "murmel/plugin/chat_shared.h"
#include "murmel/store/blob_store.h"
#include "murmel/store/passing_history.h"
#include "murmel/store/peer_trust_store.h"

namespace kelvane::plugin::murmel {

// What this node could not open, told to the user where they look.
struct StorageLoss {
    bool history = false;
    bool trust = false;
    bool any() const { return history || trust; }
};

class ChatStores {
public:
    // The model gives the node id the history is kept under.
    ChatStores(const ChatShared& shared, const ChatModel& model) : shared_(shared), model_(model) {}
    ~ChatStores() { close(); }
    ChatStores(const ChatStores&) = delete;
    ChatStores& operator=(const ChatStores&) = delete;

    // The chat history at `path`; false (logged, and counted as lost) when it
    // cannot be opened.
    [[nodiscard]] bool open_history(const std::string& path);
    // Where the history of a run that lasts only until quit goes instead of
    // `path`: a folder beside it whose files close() removes. `path` itself
    // when that folder cannot be had (logged).
    std::string passing_history_path(const std::string& path);
    // The attachments of the history at `chat_path`, in its "_blobs" folder;
    // that folder, or nothing when the store did not open.
    std::optional<std::string> open_attachments(const std::string& chat_path);
    void open_trust();
    // The notification about what open_history and open_trust lost, if anything.
    void report_loss() const;
    void close();

    // A chat-store write of `what` that failed while the store is open is a
    // warning in the log (a store that never opened was reported once, at
    // start-up).
    void note_unsaved(const std::string& what) const;
    // What the panel's status line says of the lost stores; empty when none is.
    std::string loss_note() const;

    ChatStore& chat() { return chat_; }
    PeerTrustStore& trust() { return trust_; }
    BlobStore& blobs() { return blobs_; }

private:
    const ChatShared& shared_;
    const ChatModel& model_;
    ChatStore chat_;
    PeerTrustStore trust_;
    BlobStore blobs_;
    PassingHistory passing_;
    StorageLoss loss_;
};

}  // namespace kelvane::plugin::murmel
