#pragma once
// Attachment transfers over established, sealed sessions: the sender offers a
// stored blob, the receiver accepts or rejects it, the sender streams chunks
// and announces the end. Every frame is taken only from the transfer's own
// peer, in its direction, while the transfer is unfinished.
//
// A receiver that announces kCapsFileReceipts answers the end with a
// blob_complete of its own once the file is whole in its store (a blob_cancel
// when it is not, "incomplete" when bytes are missing); until then its sender
// does not call the upload complete. That answer may be lost with the
// connection (the sender paused past its keep-alive, quit or was killed while
// the last bytes were still on their way): the receiver keeps it and sends it
// again at the start of the sender's later sessions (FileReceipts bounds how
// many and how long), and a sender with no transfer waiting for it hands it
// to the application, which confirms the upload it had given up.
// With a peer that does not announce it, the sender completes once the last
// chunk and blob_complete are queued, and the receiver sends no such answer.
// A transfer fails when nothing moves between the two peers for
// kStallSeconds (no answer, no chunk of any of their transfers), or when its
// offer goes unanswered for kOfferSeconds, and the peer is told with a
// blob_cancel, so neither side waits for it for ever.
//
// An offer goes only after the chat message that carries the file: while a
// connection with the peer is still in its handshake (also during the
// hand-over from a duplicate connection), or while that message waits to go,
// the upload waits too, and is offered once it can be. An offer still
// unanswered when its connection is lost is made again on the connection
// that stays, if one is under way.
//
// A record is dropped once its transfer finished (at the end of the tick, or
// of the loss that ended it): the cards keep what became of the file, and
// frames for a blob without an unfinished record are ignored anyway.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "murmel/protocol/chat_records.h"
#include "murmel/store/blob_store.h"
#include "murmel/transport/transfer/transfer_session_access.h"
#include "murmel/transport/transport_report_list.h"

namespace kelvane::plugin::murmel {

enum class TransferState : int32_t {
    offered = 0,   // outgoing, waiting for the answer
    accepted = 1,  // incoming, no chunk yet
    active = 2,
    complete = 3,
    failed = 4,
    sent = 5,     // outgoing: every byte and blob_complete queued, waiting for the receiver's answer
    waiting = 6,  // outgoing, not offered yet: waits for the peer's session or its chat message to go
};

struct TransferRecord {
    uint64_t blob_id = 0;
    uint16_t stream_id = 0;
    uint64_t conversation_id = 0;
    uint64_t message_id = 0;
    uint64_t peer_node_id = 0;
    int32_t incoming = 0;
    std::string filename;
    uint64_t byte_size = 0;
    uint64_t offset = 0;  // sender: bytes sent; receiver: end of the last chunk written
    TransferState state = TransferState::offered;
    double stalls_at = 0.0;  // on the manager's clock: without progress by then, the transfer fails
    // Outgoing: the blob_offer payload, kept while the offer may go (again),
    // and whether it went once.
    std::string offer_payload;
    bool offer_sent = false;

    bool finished() const { return state == TransferState::complete || state == TransferState::failed; }
};

class TransferManager {
public:
    static constexpr size_t kChunkBytes = 49152;
    static constexpr int kChunksPerTick = 4;
    static constexpr uint64_t kMaxIncomingBytes = 16777216;
    // Seconds an unfinished transfer may wait while nothing moves between the
    // two peers: no answer to an offer, no chunk sent or received, no answer
    // to the end.
    static constexpr double kStallSeconds = 60.0;
    // Seconds an offer may go unanswered: the receiver's user may first have
    // to answer whether to trust this side, and its offer waits for that.
    // An upload waits as long again at most before it is offered.
    static constexpr double kOfferSeconds = 600.0;
    // Answers for files no transfer waits for that one peer may give per
    // session: those a receiver repeats at each session's start (its newest
    // FileReceipts::kPerPeer) and as many again. The rest are dropped
    // unread, so that a flood of them costs what any other frame costs.
    static constexpr size_t kLateReceiptsPerSession = 64;

    // Transfers read and write `store`, ask and send through `sessions`, and
    // append what becomes of them (progress, completion, failure, a late
    // answer) and their log lines to `reports`, in the order it happens.
    void init(BlobStore* store, TransferSessionAccess* sessions, TransportReportList* reports);

    void begin_upload(uint64_t blob_id, uint64_t peer_node_id, uint64_t conversation_id, uint64_t message_id,
                      const std::string& filename, const BlobRecord& record);

    void on_blob_offer(uint64_t node, uint16_t stream_id, const std::string& payload);
    void on_blob_accept(uint64_t node, const std::string& payload);
    void on_blob_reject(uint64_t node, const std::string& payload);
    void on_blob_chunk(uint64_t node, const std::string& payload);
    // `caps`: what the handshake of the session the frame came on announced;
    // that session may have ended since, within the same read.
    void on_blob_complete(uint64_t node, uint32_t caps, const std::string& payload);
    void on_blob_cancel(uint64_t node, const std::string& payload);

    // Offers the waiting uploads that can go, pumps the active outgoing
    // transfers, fails the stalled ones and drops the finished.
    void tick(double dt);
    // The peer's session is gone: every unfinished transfer with it fails,
    // except an unanswered offer, which the next tick makes again on a
    // connection under way, or fails when there is none.
    void on_peer_lost(uint64_t node, const std::string& reason);
    // Every unfinished transfer fails (the transport stops).
    void fail_all(const std::string& reason);
    // A session with the peer is established: the answers for the files
    // received whole from it lately go again, and its late answers are
    // counted afresh.
    void confirm_again(uint64_t node);

    const std::map<uint64_t, TransferRecord>& transfers() const { return transfers_; }
    uint16_t next_stream_id() const { return next_stream_id_; }

private:
    // The unfinished record of this blob that `node` may speak for in the
    // given direction; null for anything else.
    TransferRecord* find_live(uint64_t blob_id, uint64_t node, bool incoming);
    OfferReadiness readiness(const TransferRecord& record) const;
    // Sends the record's offer, or fails the record when it cannot leave.
    void offer(TransferRecord& record);
    // Offers the waiting uploads that can go now; fails those that never can.
    void offer_waiting();
    void prune_finished();
    void reject(uint64_t node, uint16_t stream_id, uint64_t blob_id, const std::string& reason);
    void pump(TransferRecord& record);
    void progress(const TransferRecord& record);
    void complete(TransferRecord& record);
    void fail(TransferRecord& record, const std::string& reason);
    // Fails the record and tells its peer with a blob_cancel carrying `wire_reason`.
    void give_up(TransferRecord& record, const std::string& reason, const std::string& wire_reason);
    void fail_stalled();
    // The record fails unless something moves within `seconds` from now.
    void wait_for(TransferRecord& record, double seconds) { record.stalls_at = clock_ + seconds; }
    // A chunk went to or came from the peer: none of its transfers is
    // stalled, and none waits less than kStallSeconds from now.
    void link_moved(uint64_t node);
    bool answers_complete_files(uint64_t node) const;
    void on_late_receipt(uint64_t node, uint64_t blob_id);
    void log(const std::string& line) const;
    void report(TransportEvent event);
    // Removes a partial incoming file; a store that cannot mark it failed is logged.
    void discard_partial(uint64_t blob_id);

    BlobStore* store_ = nullptr;
    TransferSessionAccess* sessions_ = nullptr;
    TransportReportList* reports_ = nullptr;
    std::map<uint64_t, TransferRecord> transfers_;
    // Late answers taken from each peer in its current session.
    std::map<uint64_t, size_t> late_receipts_;
    uint16_t next_stream_id_ = 1;
    double clock_ = 0.0;  // the sum of the tick intervals
};

}  // namespace kelvane::plugin::murmel
