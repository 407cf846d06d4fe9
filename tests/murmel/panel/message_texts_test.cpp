/*
 * Checks the text helpers the panel builds its lines from: byte sizes, the meta line of each role,
 * the attachment label and the transfer status, each against a table of expected strings.
 */
#include <gtest/gtest.h>

#include "murmel/panel/message_texts.h"

namespace kelvane::plugin::murmel {
namespace {

TEST(MessageTexts, ByteSizes) {
    // The cases show sizes below 1024 stay in bytes, values under ten units get one decimal, and
    // MiB is the largest unit, so 5 GiB reads 5120 MiB; 1048575 rounds to 1024 KiB rather than
    // becoming 1.0 MiB.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {10240, "10 KiB"},
        {1048575, "1024 KiB"},
        {1048576, "1.0 MiB"},
        {10485760, "10 MiB"},
        {5368709120ull, "5120 MiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_byte_size(c.first), c.second) << c.first;
}

TEST(MessageTexts, MetaLinesAndTransferStatus) {
    MessageView own;
    own.role = kRoleOwn;
    own.time_text = "09:05";
    own.delivery_state = kDeliverySent;
    EXPECT_EQ(message_meta_text(own), "You \xE2\x80\xA2 09:05 \xE2\x80\xA2 Sent");
    MessageView peer;
    peer.role = kRolePeer;
    // A peer message with no sender name falls back to "You", the same word an own message uses.
    EXPECT_EQ(message_meta_text(peer), "You");
    peer.sender_name = "Ann";
    EXPECT_EQ(message_meta_text(peer), "Ann");
    MessageView system;
    system.time_text = "10:00";
    // A view left at its default role, with only a time, shows just that time.
    EXPECT_EQ(message_meta_text(system), "10:00");

    MessageView file;
    file.attachment_kind = kAttachmentFile;
    file.attachment_name = "a.bin";
    file.attachment_size = 2048;
    EXPECT_EQ(attachment_label(file), "a.bin \xE2\x80\xA2 2.0 KiB");
    file.transfer_state = kTransferUploading;
    // Progress is clamped to the range 0 to 1 and rounded to a whole percent, so 0.996 gives 100%,
    // -0.5 gives 0% and 1.7 gives 100%.
    const std::pair<float, const char*> progress[] = {{0.996f, "100%"}, {-0.5f, "0%"}, {1.7f, "100%"}, {0.5f, "50%"}};
    for (const auto& p : progress) {
        file.transfer_progress = p.first;
        EXPECT_EQ(transfer_status_text(file), std::string("Uploading \xE2\x80\xA2 ") + p.second);
    }
    file.transfer_state = kTransferFailedState;
    EXPECT_EQ(transfer_status_text(file), "Transfer failed");
}

}  // namespace
}  // namespace kelvane::plugin::murmel
