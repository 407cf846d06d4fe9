#include "murmel/transport/transfer/transfer_manager.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "murmel/protocol/clock.h"
#include "murmel/protocol/frame.h"
#include "murmel/protocol/payload_codecs.h"
#include "murmel/protocol/peer_names.h"

namespace kelvane::plugin::murmel {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void TransferManager::init(BlobStore* store, TransferSessionAccess* sessions, TransportReportList* reports) {
    store_ = store;
    sessions_ = sessions;
    reports_ = reports;
}

void TransferManager::log(const std::string& line) const {
    if (reports_ != nullptr) reports_->log("transfer: " + line);
}

void TransferManager::report(TransportEvent event) {
    if (reports_ != nullptr) reports_->event(std::move(event));
}

void TransferManager::discard_partial(uint64_t blob_id) {
    if (!store_->abort_incoming(blob_id)) log("could not mark blob " + std::to_string(blob_id) + " failed");
}

void TransferManager::progress(const TransferRecord& record) {
    report(TransferProgress{record.blob_id, record.offset, record.byte_size});
}

void TransferManager::complete(TransferRecord& record) {
    record.state = TransferState::complete;
    log("transfer complete: " + record.filename);
    progress(record);
    report(TransferCompleted{record.blob_id});
}

void TransferManager::fail(TransferRecord& record, const std::string& reason) {
    record.state = TransferState::failed;
    log("transfer failed: " + record.filename + " (" + reason + ")");
    report(TransferFailed{record.blob_id, reason});
}

void TransferManager::give_up(TransferRecord& record, const std::string& reason, const std::string& wire_reason) {
    // The peer would otherwise wait for the rest, or show the file as sent.
    if (sessions_ != nullptr) {
        sessions_->send_frame(record.peer_node_id, FrameType::blob_cancel, record.stream_id,
                              build_blob_reason({record.blob_id, wire_reason}));
    }
    fail(record, reason);
}

void TransferManager::link_moved(uint64_t node) {
    // Transfers with one peer share its link: one waiting behind another
    // that moves is not stalled.
    for (auto& [blob_id, record] : transfers_) {
        if (record.peer_node_id == node && !record.finished())
            record.stalls_at = std::max(record.stalls_at, clock_ + kStallSeconds);
    }
}

bool TransferManager::answers_complete_files(uint64_t node) const {
    return sessions_ != nullptr && (sessions_->peer_caps(node) & kCapsFileReceipts) != 0;
}

TransferRecord* TransferManager::find_live(uint64_t blob_id, uint64_t node, bool incoming) {
    auto it = transfers_.find(blob_id);
    if (it == transfers_.end()) return nullptr;
    TransferRecord& record = it->second;
    if (record.peer_node_id != node || (record.incoming != 0) != incoming || record.finished()) return nullptr;
    return &record;
}

OfferReadiness TransferManager::readiness(const TransferRecord& record) const {
    if (sessions_ == nullptr) return OfferReadiness::now;
    return sessions_->offer_readiness(record.peer_node_id, record.message_id);
}

void TransferManager::begin_upload(uint64_t blob_id, uint64_t peer_node_id, uint64_t conversation_id,
                                   uint64_t message_id, const std::string& filename, const BlobRecord& blob) {
    if (transfers_.count(blob_id) != 0) return;
    const uint16_t stream_id = next_stream_id_;
    next_stream_id_ = static_cast<uint16_t>(next_stream_id_ + 2);
    if (next_stream_id_ == 0) next_stream_id_ = 1;

    TransferRecord record;
    record.blob_id = blob_id;
    record.stream_id = stream_id;
    record.conversation_id = conversation_id;
    record.message_id = message_id;
    record.peer_node_id = peer_node_id;
    record.incoming = 0;
    record.filename = filename;
    record.byte_size = blob.byte_size < 0 ? 0 : static_cast<uint64_t>(blob.byte_size);
    record.state = TransferState::waiting;
    BlobOffer announced;
    announced.msg_id = message_id;
    announced.conv_id = conversation_id;
    announced.blob_id = blob_id;
    announced.filename = filename;
    announced.mime_type = blob.mime_type;
    announced.byte_size = record.byte_size;
    announced.width = blob.width;
    announced.height = blob.height;
    announced.duration_ms = blob.duration_ms;
    record.offer_payload = build_blob_offer(announced);
    wait_for(record, kOfferSeconds);
    TransferRecord& stored = transfers_.insert_or_assign(blob_id, std::move(record)).first->second;
    // The peer takes an offer only once it holds the file's chat message.
    if (readiness(stored) == OfferReadiness::now) return offer(stored);
    log("upload waits for the connection: " + filename);
}

void TransferManager::offer(TransferRecord& record) {
    const bool sent = sessions_ != nullptr && sessions_->send_frame(record.peer_node_id, FrameType::blob_offer,
                                                                    record.stream_id, record.offer_payload);
    record.state = TransferState::offered;
    record.offer_sent = true;
    wait_for(record, kOfferSeconds);
    log("upload offer sent: " + record.filename + " (" + std::to_string(record.byte_size) + " bytes)");
    // An offer that never left would wait for an answer for ever.
    if (!sent) fail(record, "send failed");
}

void TransferManager::offer_waiting() {
    for (auto& [blob_id, record] : transfers_) {
        if (record.state != TransferState::waiting) continue;
        switch (readiness(record)) {
            case OfferReadiness::now:
                offer(record);
                break;
            case OfferReadiness::later:
                break;
            case OfferReadiness::never:
                fail(record, record.offer_sent ? "session_lost" : "peer_not_connected");
                break;
        }
    }
}

void TransferManager::prune_finished() {
    std::erase_if(transfers_, [](const auto& entry) { return entry.second.finished(); });
}

void TransferManager::reject(uint64_t node, uint16_t stream_id, uint64_t blob_id, const std::string& reason) {
    if (sessions_ != nullptr)
        sessions_->send_frame(node, FrameType::blob_reject, stream_id, build_blob_reason({blob_id, reason}));
}

void TransferManager::on_blob_offer(uint64_t node, uint16_t stream_id, const std::string& payload) {
    BlobOffer offer;
    if (!parse_blob_offer(payload, offer)) {
        log("failed to decode blob offer");
        return;
    }
    // The name is shown, logged and later used to save the file: only a
    // bare, printable name of bounded length is kept.
    offer.filename = bare_file_name(offer.filename);
    if (sessions_ != nullptr && !sessions_->has_message_context(node, offer.msg_id)) {
        reject(node, stream_id, offer.blob_id, "no_message_context");
        log("rejected blob offer: no message context for " + offer.filename);
        return;
    }
    if (offer.byte_size > kMaxIncomingBytes) {
        reject(node, stream_id, offer.blob_id, "too_large");
        log("rejected blob offer: too large (" + std::to_string(offer.byte_size) + " bytes)");
        report(TransferFailed{offer.blob_id, "too_large"});
        return;
    }
    // A blob id this side already knows (its own, or a transfer still
    // running) is never taken over by an offer.
    const auto existing = transfers_.find(offer.blob_id);
    const bool known = existing != transfers_.end() && !existing->second.finished();
    if (store_ == nullptr || known ||
        !store_->create_incoming(offer.blob_id, static_cast<int64_t>(offer.byte_size), offer.mime_type,
                                 offer.filename)) {
        reject(node, stream_id, offer.blob_id, "storage_error");
        log("rejected blob offer: storage error for " + offer.filename);
        return;
    }
    TransferRecord record;
    record.blob_id = offer.blob_id;
    record.stream_id = stream_id;
    record.conversation_id = offer.conv_id;
    record.message_id = offer.msg_id;
    record.peer_node_id = node;
    record.incoming = 1;
    record.filename = offer.filename;
    record.byte_size = offer.byte_size;
    record.state = TransferState::accepted;
    wait_for(record, kStallSeconds);
    const TransferRecord& accepted = transfers_.insert_or_assign(offer.blob_id, std::move(record)).first->second;
    if (sessions_ != nullptr)
        sessions_->send_frame(node, FrameType::blob_accept, stream_id, build_blob_id(offer.blob_id));
    log("accepted blob offer: " + offer.filename);
    // The file is on its way from now on, before its first chunk.
    progress(accepted);
}

void TransferManager::on_blob_accept(uint64_t node, const std::string& payload) {
    uint64_t blob_id = 0;
    if (!parse_blob_id(payload, blob_id)) return;
    TransferRecord* record = find_live(blob_id, node, false);
    if (record == nullptr || record->state != TransferState::offered) return;
    record->state = TransferState::active;
    wait_for(*record, kStallSeconds);
    log("upload accepted: " + record->filename);
}

void TransferManager::on_blob_reject(uint64_t node, const std::string& payload) {
    BlobReason reason;
    if (!parse_blob_reason(payload, reason)) return;
    TransferRecord* record = find_live(reason.blob_id, node, false);
    if (record != nullptr) fail(*record, "rejected: " + reason.reason);
}

void TransferManager::on_blob_chunk(uint64_t node, const std::string& payload) {
    uint64_t blob_id = 0;
    uint64_t offset = 0;
    std::span<const uint8_t> data;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    if (!decode_blob_chunk(bytes, blob_id, offset, data)) {
        log("failed to parse blob chunk");
        return;
    }
    TransferRecord* record = find_live(blob_id, node, true);
    if (record == nullptr) return;
    if (record->state == TransferState::accepted) record->state = TransferState::active;
    if (store_ != nullptr && store_->write_chunk(blob_id, offset, data.data(), data.size())) {
        record->offset = offset + data.size();
        link_moved(node);
        progress(*record);
        return;
    }
    // The partial file goes at once: nothing more will complete it.
    if (store_ != nullptr) discard_partial(blob_id);
    give_up(*record, "write_chunk failed", "write_error");
}

void TransferManager::on_blob_complete(uint64_t node, uint32_t caps, const std::string& payload) {
    uint64_t blob_id = 0;
    if (!parse_blob_id(payload, blob_id)) return;
    const auto it = transfers_.find(blob_id);
    if (it == transfers_.end()) return on_late_receipt(node, blob_id);
    TransferRecord* record = find_live(blob_id, node, it->second.incoming != 0);
    if (record == nullptr) return;
    if (record->incoming == 0) {
        // The receiver's answer: the file is whole on its side. Before every
        // byte went out it cannot be.
        if (record->state == TransferState::sent) complete(*record);
        return;
    }
    if (store_ != nullptr && store_->finish_incoming(blob_id)) {
        // Asked of the frame's session: the peer may have closed it right
        // after its last bytes, and its answer is then kept for the next.
        if ((caps & kCapsFileReceipts) != 0) {
            if (sessions_ != nullptr)
                sessions_->send_frame(node, FrameType::blob_complete, record->stream_id, build_blob_id(blob_id));
            // The answer may be lost with this connection: it goes again
            // on the sender's later sessions.
            if (!store_->receipts().note(blob_id, node, now_ms()))
                log("could not keep the answer for " + record->filename + " to send again");
        }
        complete(*record);
        return;
    }
    // A file of the wrong size is no attachment: it is removed and marked
    // failed, and the sender learns whether bytes were missing or could not
    // be kept.
    const bool short_file = record->offset != record->byte_size;
    if (store_ != nullptr) discard_partial(blob_id);
    if (short_file) return give_up(*record, "file not whole", "incomplete");
    give_up(*record, "finalize failed", "write_error");
}

void TransferManager::on_late_receipt(uint64_t node, uint64_t blob_id) {
    // No transfer of this run is waiting for it: an earlier connection or
    // run gave the upload up before the receiver's answer came. Whether the
    // blob is an upload of ours to this peer is the application's to say;
    // answers repeated for uploads long confirmed come on every session, so
    // nothing is logged here, but for the first one past the bound.
    size_t& taken = late_receipts_[node];
    if (taken > kLateReceiptsPerSession) return;
    if (taken++ == kLateReceiptsPerSession) {
        log("more than " + std::to_string(kLateReceiptsPerSession) +
            " answers for files no transfer waits for from one peer: the rest of this session's are ignored");
        return;
    }
    report(UploadConfirmed{blob_id, node});
}

void TransferManager::confirm_again(uint64_t node) {
    // A new session: the peer's late answers are counted afresh.
    late_receipts_.erase(node);
    if (store_ == nullptr || sessions_ == nullptr || !answers_complete_files(node)) return;
    const std::vector<uint64_t> blobs = store_->receipts().recent(node, now_ms());
    // Stream 0: no transfer of this session carries it, and the sender finds
    // the upload by the blob id alone.
    for (uint64_t blob_id : blobs) sessions_->send_frame(node, FrameType::blob_complete, 0, build_blob_id(blob_id));
    if (!blobs.empty()) log("answered again for " + std::to_string(blobs.size()) + " file(s) received whole");
}

void TransferManager::on_blob_cancel(uint64_t node, const std::string& payload) {
    BlobReason reason;
    if (!parse_blob_reason(payload, reason)) return;
    auto it = transfers_.find(reason.blob_id);
    if (it == transfers_.end()) return;
    TransferRecord* record = find_live(reason.blob_id, node, it->second.incoming != 0);
    if (record == nullptr) return;
    if (record->incoming != 0 && store_ != nullptr) discard_partial(record->blob_id);
    fail(*record, "cancelled: " + reason.reason);
}

void TransferManager::on_peer_lost(uint64_t node, const std::string& reason) {
    late_receipts_.erase(node);
    for (auto& [blob_id, record] : transfers_) {
        if (record.peer_node_id != node || record.finished()) continue;
        const bool unanswered =
            record.incoming == 0 && (record.state == TransferState::offered || record.state == TransferState::waiting);
        if (unanswered && sessions_ != nullptr) {
            // The connection that stays after a hand-over may be in its
            // handshake, or about to take the peer's id: the next tick
            // offers it again there, or fails it when no connection is left.
            // A receiver that had taken the first offer refuses the second,
            // and both sides say so.
            record.state = TransferState::waiting;
            wait_for(record, kOfferSeconds);
            continue;
        }
        if (record.incoming != 0 && store_ != nullptr) discard_partial(blob_id);
        fail(record, reason);
    }
    prune_finished();
}

void TransferManager::fail_all(const std::string& reason) {
    late_receipts_.clear();
    for (auto& [blob_id, record] : transfers_) {
        if (record.finished()) continue;
        if (record.incoming != 0 && store_ != nullptr) discard_partial(blob_id);
        fail(record, reason);
    }
    prune_finished();
}

void TransferManager::tick(double dt) {
    if (dt > 0.0) clock_ += dt;
    offer_waiting();
    for (auto& [blob_id, record] : transfers_) {
        if (record.incoming == 0 && record.state == TransferState::active) pump(record);
    }
    fail_stalled();
    // Nothing needs a finished record: what became of the file is in the
    // stores, and a frame for it finds no unfinished record either way.
    prune_finished();
}

void TransferManager::fail_stalled() {
    for (auto& [blob_id, record] : transfers_) {
        if (record.finished() || clock_ < record.stalls_at) continue;
        if (record.incoming != 0) {
            if (store_ != nullptr) discard_partial(blob_id);
            give_up(record, "stalled", "stalled");
        } else if (record.state == TransferState::waiting) {
            // The peer has no offer to forget.
            fail(record, "offer not sent");
        } else if (record.state == TransferState::offered) {
            give_up(record, "offer not answered", "stalled");
        } else if (record.state == TransferState::sent) {
            give_up(record, "arrival not confirmed", "stalled");
        } else {
            give_up(record, "stalled", "stalled");
        }
    }
}

void TransferManager::pump(TransferRecord& record) {
    if (store_ == nullptr || sessions_ == nullptr) return;
    const std::string path = store_->path_for(record.blob_id);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return give_up(record, "cannot open blob file for reading", "read_error");
    std::vector<uint8_t> buffer;
    for (int i = 0; i < kChunksPerTick && record.offset < record.byte_size; ++i) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunkBytes, record.byte_size - record.offset));
        // Only as much as the session can take now: the rest waits for the
        // next tick instead of piling up ahead of everything else.
        if (sessions_->send_room(record.peer_node_id) < want + 64) break;
        if (fseeko(file.get(), static_cast<off_t>(record.offset), SEEK_SET) != 0)
            return give_up(record, "seek failed", "read_error");
        buffer.resize(want);
        const size_t got = std::fread(buffer.data(), 1, want, file.get());
        if (got == 0) return give_up(record, "read failed", "read_error");
        const Bytes frame =
            encode_blob_chunk_frame(record.stream_id, record.blob_id, record.offset, buffer.data(), got);
        if (!sessions_->send_raw_frame(record.peer_node_id, frame)) return fail(record, "send failed");
        record.offset += got;
        link_moved(record.peer_node_id);
        progress(record);
    }
    file.reset();
    if (record.offset >= record.byte_size) {
        const bool sent = sessions_->send_frame(record.peer_node_id, FrameType::blob_complete, record.stream_id,
                                                build_blob_id(record.blob_id));
        if (!sent) return fail(record, "send failed");
        if (answers_complete_files(record.peer_node_id)) {
            // Queued is not arrived: the receiver says when the file is whole.
            record.state = TransferState::sent;
            wait_for(record, kStallSeconds);
            log("upload sent, waiting for the receiver: " + record.filename);
            return;
        }
        complete(record);
    }
}

}  // namespace kelvane::plugin::murmel
