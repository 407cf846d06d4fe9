// What murmel keeps under the application-data folder (chat history, trust
// decisions, attachments, their folders, SQLite's companion files) is the
// user's alone on a fresh start; files received into the downloads folder
// keep the mode the user's umask gives, as any other program's files do.
#include <gmock/gmock.h>

#include <filesystem>
#include <vector>

#include "tests/murmel/chat_app_fixture.h"
#include "tests/support/file_mode.h"

namespace murmel_test {
namespace {

using kelvane::devhost::LogBook;
using kelvane::test_support::file_mode;
using kelvane::test_support::ScopedUmask;
namespace fs = std::filesystem;

class PrivateData : public ChatAppTest {
protected:
    void begin() {
        prepare_transport = [](ScriptedTransport& t) {
            t.report_peers = false;
            t.sessions = {501};
        };
        start();
    }
    // A file the peer sent, completed and handed to the app.
    void receive_file(uint64_t id, const std::string& name) {
        BlobStore& blobs = app().blob_store();
        ASSERT_TRUE(blobs.create_incoming(id, 5, "text/plain", name));
        ASSERT_TRUE(blobs.write_chunk(id, 0, "hello", 5));
        ASSERT_TRUE(blobs.finish_incoming(id));
        transport().queue_event(TransferCompleted{id});
        frame();
    }
};

TEST_F(PrivateData, AFreshStartKeepsMurmelsDataToTheUser) {
    // The umask Debian gives its users: others may read, the group may write.
    const ScopedUmask umask(002);
    begin();
    // A file sent and one received: the attachment folder holds files, and
    // both databases have written through their WAL files.
    const kelvane::test_support::TempDir files;
    ASSERT_NE(app().blob_store().import_file(files.write("mine.txt", "my upload")), 0u);
    ASSERT_NO_FATAL_FAILURE(receive_file(4242, "notes.txt"));

    const std::string plugins = data_dir() + "/kelvane/plugins";
    std::vector<std::string> names;
    EXPECT_EQ(file_mode(plugins), 0700);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(plugins)) {
        const std::string path = entry.path().string();
        names.push_back(entry.path().filename().string());
        EXPECT_EQ(file_mode(path), entry.is_directory() ? 0700 : 0600) << path;
    }
    // Everything that ought to be there was looked at.
    EXPECT_THAT(names, testing::IsSupersetOf({"murmel", "tmp", "peer_security.db", "peer_security.db-wal",
                                              "peer_security.db-shm", "blob_4242"}));
    for (const char* suffix : {".db", ".db-wal", ".db-shm", "_blobs"})
        EXPECT_THAT(names,
                    testing::Contains(testing::AllOf(testing::StartsWith("murmel_"), testing::EndsWith(suffix))));

    const std::string downloads = data_dir() + "/kelvane/downloads";
    EXPECT_EQ(file_mode(downloads), 0775);
    EXPECT_EQ(file_mode(downloads + "/notes.txt"), 0664);
}

TEST_F(PrivateData, AReceivedFileThatCannotBeSavedIsToldWhereTheUserLooks) {
    begin();
    const std::string downloads = data_dir() + "/kelvane/downloads";
    // Something that is not a folder has the downloads folder's name.
    const kelvane::test_support::TempDir unused;
    ASSERT_TRUE(fs::copy_file(unused.write("x", "not a folder"), downloads));
    ASSERT_NO_FATAL_FAILURE(receive_file(4242, "../notes.txt"));

    const std::vector<kelvane::devhost::Notification> notes = notifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].level, "error");
    EXPECT_EQ(notes[0].message, "Received: notes.txt\nNot saved: cannot write to " + downloads);
    bool warned = false;
    for (const auto& line : host().service<LogBook>().lines())
        warned |= line.source == "murmel" && line.level == kelvane::devhost::LogLevel::warn &&
                  line.message == "could not save received file: notes.txt to " + downloads;
    EXPECT_TRUE(warned);
}

}  // namespace
}  // namespace murmel_test
