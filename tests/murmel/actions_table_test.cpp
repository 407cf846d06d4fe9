// Every action a person can take in murmel, run in the stand-in host as the
// person does, with what the person then sees: the panel, a notification or
// the terminal. One row per action and per way it can fail.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "murmel/app/chat_model.h"
#include "murmel/app/chat_store.h"
#include "murmel/protocol/crypto.h"
#include "murmel/store/peer_trust_store.h"
#include "platform/process_lock.h"
#include "tests/support/action_table.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kelvane::plugin::murmel::ChatMessage;
using kelvane::plugin::murmel::ChatStore;
using kelvane::plugin::murmel::Conversation;
using kelvane::plugin::murmel::PeerTrustRecord;
using kelvane::plugin::murmel::PeerTrustStore;
using kelvane::plugin::murmel::TrustState;
using kelvane::test_support::ActionRow;
using kelvane::test_support::ChildResult;
using kelvane::test_support::EnvChange;

// The row's data folder lies under $DIR/data. APPDATA points there in solo_env, so dir +
// kMurmelFolder is the folder that murmel names in its messages as
// $DIR/data/kelvane/plugins/murmel.
const std::string kMurmelFolder = "/data/kelvane/plugins/murmel";

// with_profile true is used by the rows that read or write $DIR/profile (config.json, vault.json,
// logs).
std::vector<std::string> devhost(bool with_profile = false) {
    return kelvane::test_support::devhost_with(KELVANE_DEVHOST_EXE, KELVANE_PLUGIN_DIR "/murmel.so", with_profile);
}

// Announces stay on loopback; the data folder is the row's own.
std::vector<EnvChange> solo_env(std::vector<EnvChange> more = {}) {
    // std::nullopt unsets a variable, and $DIR is replaced with the row's own folder.
    // KELVANE_CHAT_SHARED_DB is unset unless a row asks for it; only with it set to 1 does the
    // history go into one murmel.db.
    std::vector<EnvChange> env{{"APPDATA", "$DIR/data"},
                               {"XDG_DATA_HOME", std::nullopt},
                               {"XDG_RUNTIME_DIR", "$DIR/run"},
                               {"COMPUTERNAME", "solo"},
                               {"KELVANE_CHAT_SHARED_DB", std::nullopt},
                               {"KELVANE_MURMEL_BROADCAST", "127.255.255.255"}};
    // A change whose name is already listed replaces that entry in place; others are appended. For
    // example, solo_env({{"COMPUTERNAME", "Desk 7"}}) still has six entries, with "solo" replaced.
    for (EnvChange& change : more) {
        auto same = std::find_if(env.begin(), env.end(), [&](const EnvChange& e) { return e.name == change.name; });
        if (same != env.end()) *same = std::move(change);
        else env.push_back(std::move(change));
    }
    return env;
}

// The panel opened and ready, then `steps`.
std::string session(const std::string& steps) {
    // The wait holds the steps back until the header with "Room: " is drawn, and the final quit
    // lets the child exit. For example, session("tree\n") gives "open murmel\nwait \"Room:
    // \"\ntree\nquit\n".
    return "open murmel\nwait \"Room: \"\n" + steps + "quit\n";
}

// The peer "bob" this device once blocked: his row in the trust store and his
// conversation in one shared history, as they are after a Block and a restart.
const std::array<uint8_t, 32> kBobKey{0x5a, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa,
                                      0xbb, 0xcc, 0xdd, 0xee, 0xf0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                      0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10};

// bob's trust row is keyed by identity kind 1 and this fingerprint text, in both the setup and the
// check.
std::string bob_fingerprint() {
    return kelvane::plugin::murmel::format_fingerprint(kBobKey);
}

// It writes only the stores and runs no murmel. The rows that use it set KELVANE_CHAT_SHARED_DB to
// 1, so murmel opens this same murmel.db.
void prepare_blocked_bob(const std::string& dir) {
    const std::string folder = dir + kMurmelFolder;
    fs::create_directories(folder);
    PeerTrustStore trust;
    ASSERT_TRUE(trust.open(folder + "/peer_security.db"));
    PeerTrustRecord row;
    row.identity_kind = 1;
    row.identity_key = bob_fingerprint();
    row.display_name = "bob";
    // The row goes in as unknown and is then moved to blocked through set_trust_state, the store's
    // own call for a change of trust.
    row.trust_state = static_cast<int32_t>(TrustState::unknown);
    row.permissions = 3;
    ASSERT_TRUE(trust.upsert(row));
    ASSERT_TRUE(trust.set_trust_state(1, bob_fingerprint(), TrustState::blocked));
    trust.close();
    ChatStore chat;
    ASSERT_TRUE(chat.open(folder + "/murmel.db"));
    ASSERT_TRUE(chat.create_schema());
    Conversation bob;
    // The conversation's id is the node id derived from bob's key, the same value used as the
    // remote node id.
    bob.id = kelvane::plugin::murmel::node_id_from_fingerprint(kBobKey);
    bob.remote_node_id = bob.id;
    bob.title = "bob";
    ASSERT_TRUE(chat.upsert_conversation(bob));
    chat.close();
}

// Reads the trust store after the child has quit. The ChildResult is unused but is part of the
// signature every after check has.
void expect_bob_trusted(const std::string& dir, const ChildResult&) {
    PeerTrustStore trust;
    ASSERT_TRUE(trust.open(dir + kMurmelFolder + "/peer_security.db"));
    EXPECT_EQ(trust.get(1, bob_fingerprint()).trust_state, static_cast<int32_t>(TrustState::trusted));
}

// Files are written owner-only (0600) unless a mode is given.
void write_file(const std::string& path, const std::string& text, mode_t mode = 0600) {
    kelvane::test_support::write_row_file(path, text, mode);
}

// truncate extends the empty file to `size` without writing its bytes; the over-limit row uses
// 16,777,217, one more than 16 MiB.
void make_sized_file(const std::string& path, off_t size) {
    write_file(path, "");
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

// What a profile-less run keeps: nothing of its history once it has quit.
void expect_no_history_left(const std::string& dir, const ChildResult&) {
    // The walk is recursive, so leftovers under until_quit count too. With the error_code form, a
    // missing folder ends the loop instead of throwing, and an absent folder passes.
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(dir + kMurmelFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("murmel_")) left.push_back(entry.path().string());
    }
    // The streamed message, and so left.front(), is only evaluated when the expectation fails,
    // that is when `left` is not empty.
    EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
}

// A run that ended without quitting (killed) left its history behind.
void prepare_killed_run(const std::string& dir) {
    // A history db, a blob folder and a lock file that no process holds, all with the id 77, stand
    // for a killed profile-less run. The row expects all of them gone.
    const std::string folder = dir + kMurmelFolder + "/until_quit";
    write_file(folder + "/murmel_77.db", "history");
    write_file(folder + "/murmel_77_blobs/1.bin", "picture");
    write_file(folder + "/murmel_77.lock", "");
}

// A vault whose seed entry holds what is no seed.
void prepare_damaged_seed(const std::string& dir) {
    // The check after the next start looks for this same value to be gone from the vault.
    write_file(dir + "/profile/vault.json",
               R"({"entries":[{"namespace":"peer-security","key":"device_seed","value_hex":"7a7a"}]})");
}

// murmel started again on the row's profile: it makes a new seed, and no
// longer says that no session can start.
void expect_a_new_device_at_the_next_start(const std::string& dir, const ChildResult&) {
    using kelvane::test_support::with_dir;
    // The check starts a second host run of its own, outside the row machinery, so the $DIR
    // replacements in argv and env are done here by hand.
    std::vector<std::string> argv;
    for (const std::string& arg : devhost(true)) argv.push_back(with_dir(arg, dir));
    std::vector<EnvChange> env = solo_env();
    for (EnvChange& change : env) {
        if (change.value) change.value = with_dir(*change.value, dir);
    }
    const ChildResult again = kelvane::test_support::run_child(argv, session("log\ntree\n"), dir, env);
    const std::string both = again.out + again.err;
    EXPECT_EQ(again.exit_code, 0) << both;
    // A new identity is announced on standard output, and neither identity error appears in either
    // stream.
    EXPECT_NE(again.out.find("ChatIdentity: generated new device identity"), std::string::npos) << both;
    EXPECT_EQ(both.find("No device identity"), std::string::npos) << both;
    EXPECT_EQ(both.find("No session can start"), std::string::npos) << both;
    // The vault still has a device_seed entry, but no longer the damaged value.
    const std::string vault = kelvane::test_support::read_file(dir + "/profile/vault.json");
    EXPECT_NE(vault.find("\"device_seed\""), std::string::npos) << vault;
    EXPECT_EQ(vault.find("\"7a7a\""), std::string::npos) << vault;
}

// bob, once trusted, sent a file: his conversation as an earlier murmel kept
// it, with the file's message and no preview of it on the row.
void prepare_file_from_bob(const std::string& dir) {
    // Unlike prepare_blocked_bob, it writes no trust row; only the conversation and one delivered
    // file message go in.
    const std::string folder = dir + kMurmelFolder;
    fs::create_directories(folder);
    ChatStore chat;
    ASSERT_TRUE(chat.open(folder + "/murmel.db"));
    ASSERT_TRUE(chat.create_schema());
    Conversation bob;
    bob.id = kelvane::plugin::murmel::node_id_from_fingerprint(kBobKey);
    bob.remote_node_id = bob.id;
    bob.title = "bob";
    ASSERT_TRUE(chat.upsert_conversation(bob));
    ChatMessage file;
    file.id = 7001;
    file.conversation_id = bob.id;
    file.sender_node_id = bob.id;
    file.sender_name = "bob";
    file.created_at_ms = 1700000000000;
    file.delivery_state = kelvane::plugin::murmel::kDeliveryDelivered;
    kelvane::plugin::murmel::Attachment attachment;
    attachment.blob_id = 7002;
    attachment.mime = "application/pdf";
    attachment.size = 1234;
    attachment.text = "report.pdf";
    // The message has one file part: a 1234-byte PDF named report.pdf, kept as blob 7002.
    file.parts.push_back(kelvane::plugin::murmel::FilePart{attachment});
    ASSERT_TRUE(chat.insert_message(file));
    // The stored last-message text is empty. A row that shows "report.pdf" must therefore take the
    // name from the file message itself.
    ASSERT_TRUE(chat.update_last_message(bob.id, file.created_at_ms, ""));
    chat.close();
}

// A device identity of the row's own, its seed in the profile's vault: the
// row knows the node id murmel runs under.
constexpr std::array<uint8_t, 32> kSeed{0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42,
                                        0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42,
                                        0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42};

// Derives the key pair from kSeed and its node id. The rows expect murmel's file names to carry
// this id once the seed is in the vault.
uint64_t seeded_node_id() {
    std::array<uint8_t, 32> public_key{};
    std::array<uint8_t, 64> secret_key{};
    kelvane::plugin::murmel::ed25519_key_pair_from_seed(kSeed, public_key, secret_key);
    return kelvane::plugin::murmel::node_id_from_public_key(public_key);
}

void prepare_seeded_vault(const std::string& dir) {
    using kelvane::plugin::murmel::hex_encode;
    // The vault keeps the seed's hex text, which it writes as hex again.
    const std::string seed_hex = hex_encode(kSeed.data(), kSeed.size());
    // The seed is hex-encoded twice: 32 bytes become 64 hex characters, and those characters,
    // hex-encoded again, become the 128-character value_hex.
    const std::string value_hex = hex_encode(reinterpret_cast<const uint8_t*>(seed_hex.data()), seed_hex.size());
    write_file(dir + "/profile/vault.json",
               R"({"entries":[{"namespace":"peer-security","key":"device_seed","value_hex":")" + value_hex + "\"}]}");
}

// The data-folder lock, named murmel_<node id>.lock.
std::string device_lock(const std::string& dir) {
    return dir + kMurmelFolder + "/murmel_" + std::to_string(seeded_node_id()) + ".lock";
}

// The copy of murmel that runs already on the row's profile and data folder:
// the test holds its lock as that copy does.
kelvane::platform::ProcessLock running_copy;

// running_copy is global, so the lock stays held through the whole child run until the after check
// releases it.
void prepare_running_copy(const std::string& dir) {
    prepare_seeded_vault(dir);
    fs::create_directories(dir + kMurmelFolder);
    // The owner text is what the refused copy must quote back in its messages.
    ASSERT_EQ(running_copy.acquire(device_lock(dir), "kelvane-devhost, process 4242, since 09:15").outcome,
              kelvane::platform::LockOutcome::held);
}

// The refused copy kept nothing: no history of its own beside the running
// copy's, whose lock still names it.
void expect_nothing_kept_by_the_refused_copy(const std::string& dir, const ChildResult&) {
    // The lock file still holds exactly the running copy's owner text and a newline, so the
    // refused copy did not overwrite it.
    EXPECT_EQ(kelvane::test_support::read_file(device_lock(dir)), "kelvane-devhost, process 4242, since 09:15\n");
    // The lock is released before the file check so that a later row can take it again.
    running_copy.release();
    // The refused copy opened no history db under the seeded node id.
    EXPECT_FALSE(fs::exists(dir + kMurmelFolder + "/murmel_" + std::to_string(seeded_node_id()) + ".db"));
}

// The running copy as above, on a profile whose configuration names the user
// alice, with a room that is no text: what the refused copy must leave as it
// is, and not say it writes at quit.
const std::string kAliceConfig = R"({"murmel":{"username":"alice","room":5}})";

// The configuration is written first, then the seeded vault and the held lock as in
// prepare_running_copy.
void prepare_running_copy_of_alice(const std::string& dir) {
    kelvane::test_support::write_row_config(dir, kAliceConfig);
    prepare_running_copy(dir);
}

// The refused copy wrote no configuration, at the rename nor at quit, and
// kept nothing else.
void expect_configuration_untouched(const std::string& dir, const ChildResult& run) {
    // The file must match kAliceConfig byte for byte; even the room of 5, which a started copy
    // would replace at quit, stays.
    EXPECT_EQ(kelvane::test_support::read_file(dir + "/profile/config.json"), kAliceConfig);
    expect_nothing_kept_by_the_refused_copy(dir, run);
}

// A file stands where the user's running-state folder keeps murmel's device
// locks.
void prepare_running_state_folder_that_is_a_file(const std::string& dir) {
    // XDG_RUNTIME_DIR is $DIR/run, so a plain file at run/kelvane blocks the folder that holds the
    // device locks.
    prepare_seeded_vault(dir);
    write_file(dir + "/run/kelvane", "not a folder");
}

// The copy of murmel that runs already on the row's profile with another data
// folder: the test holds the device's lock in the running-state folder as
// that copy does.
const std::string kOtherCopy = "kelvane-devhost, process 4242, since 09:15, data folder /srv/elsewhere";

// The device lock in the running-state folder is named device_<node id>.lock. It is checked in
// addition to the data folder's murmel_<node id>.lock.
std::string running_device_lock(const std::string& dir) {
    return dir + "/run/kelvane/murmel/device_" + std::to_string(seeded_node_id()) + ".lock";
}

void prepare_copy_with_another_data_folder(const std::string& dir) {
    prepare_seeded_vault(dir);
    fs::create_directories(dir + "/run/kelvane/murmel");
    // The owner text names another data folder, so the refused copy's message must quote it rather
    // than this row's folder.
    ASSERT_EQ(running_copy.acquire(running_device_lock(dir), kOtherCopy).outcome, kelvane::platform::LockOutcome::held);
}

// The refused copy let go of its own data folder and kept no history there.
void expect_nothing_kept_beside_the_other_copy(const std::string& dir, const ChildResult&) {
    // The lock file still holds kOtherCopy and a newline, so the refused copy left it as it was.
    EXPECT_EQ(kelvane::test_support::read_file(running_device_lock(dir)), kOtherCopy + "\n");
    running_copy.release();
    EXPECT_FALSE(fs::exists(dir + kMurmelFolder + "/murmel_" + std::to_string(seeded_node_id()) + ".db"));
    // Neither a history db nor a data-folder lock of the refused copy is left in the row's own
    // data folder.
    EXPECT_FALSE(fs::exists(device_lock(dir)));
}

// A copy that crashed left its lock file, naming it, but holds it no more.
void prepare_crashed_copy(const std::string& dir) {
    // The lock file exists and names a process, but no one holds the lock, so a new start must be
    // able to take it.
    prepare_seeded_vault(dir);
    write_file(device_lock(dir), "kelvane-devhost, process 4242, since 09:15\n");
}

// The copy that started ran on the row's folders and let its lock go at quit.
void expect_started_and_let_go(const std::string& dir, const ChildResult&) {
    // The history db is there after the run, and the lock file is gone, removed at quit.
    EXPECT_TRUE(fs::exists(dir + kMurmelFolder + "/murmel_" + std::to_string(seeded_node_id()) + ".db"));
    EXPECT_FALSE(fs::exists(device_lock(dir)));
}

// The vault moved away as murmel says: the next start is a new device.
void expect_a_new_device_once_the_vault_is_moved_away(const std::string& dir, const ChildResult& run) {
    // The vault is moved out of the profile, as murmel's remedy text says; the next start must
    // then make a new device.
    std::error_code error;
    fs::rename(dir + "/profile/vault.json", dir + "/vault-moved-away", error);
    ASSERT_FALSE(error) << error.message();
    expect_a_new_device_at_the_next_start(dir, run);
}

std::string config_file(const std::string& dir) {
    return kelvane::test_support::read_file(dir + "/profile/config.json");
}

// What quit logs stands in the profile's log (on a terminal it is shown as
// it comes; this host, given its commands through a pipe, shows only those
// of commands).
void expect_logged(const std::string& dir, const std::string& text) {
    // The text is looked for in the profile's log file, since the host's standard output does not
    // carry what quit logs.
    const std::string log = kelvane::test_support::read_file(dir + "/profile/logs/kelvane.log");
    EXPECT_NE(log.find(text), std::string::npos) << log;
}

// The section is wrapped as the value of the "murmel" key; for example, R"({"room":5})" becomes
// {"murmel":{"room":5}}.
void prepare_config(const std::string& dir, const std::string& section) {
    kelvane::test_support::write_row_config(dir, "{\"murmel\":" + section + "}");
}

const std::string kDemo = "run murmel.add_demo_peer\n";

// What murmel says to do about a vault the host cannot read.
const std::string kVaultRemedy =
    "To keep this device's identity, quit, mend the vault as the host's reason says or put back a copy of it, and "
    "start murmel again. To start as a new device instead, quit, move the vault away (the host then makes a new "
    "one) and start murmel again; peers then see a new device and must trust it again.";

// Each row gives argv, the script fed to the host, texts that must appear in out or err, texts
// that must never appear, the environment, and an optional prepare before the run and after check
// once it ends. $DIR in these texts is the row's own folder. Worked limit: 16 MiB is 16 x
// 1,048,576 = 16,777,216 bytes, so limit.bin is accepted and over.bin, one byte larger, is
// refused.
const ActionRow kRows[] = {
    // Opening, the header, the commands.
    {.name = "open the panel",
     .argv = devhost(),
     .input = session("tree\n"),
     .out = {"Room: main \xE2\x80\xA2 solo", "0 conversations", "No conversation selected",
             "Choose a conversation from the split rail to start chatting."},
     .env = solo_env()},
    {.name = "toggle the panel twice",
     .argv = devhost(),
     .input = "run murmel.toggle_panel\nwait \"Room: \"\nrun murmel.toggle_panel\npanels\nquit\n",
     .out = {"shown after", "(no panels or dialogs)"},
     .env = solo_env()},
    {.name = "compose opens the panel",
     .argv = devhost(),
     .input = "run murmel.compose\nwait \"Type a message\"\nquit\n",
     .out = {"shown after"},
     .env = solo_env()},
    {.name = "add the demo peer counts one conversation",
     .argv = devhost(),
     .input = session(kDemo + "tree\n"),
     .out = {"1 conversation \xE2\x80\xA2", "demo-peer", "Offline"},
     .never = {"1 conversations"},
     .env = solo_env()},
    {.name = "clear the transcript",
     .argv = devhost(),
     .input = session(kDemo + "type \"Type a message\" hello\nclick button:Send\nrun murmel.clear_history\n"
                              "wait \"Cleared from view\"\ntree\n"),
     .out = {"Cleared from view; the history is kept. To see it again, choose another conversation, then this one "
             "again.",
             "meta \"hello\""},
     .never = {"No messages yet"},
     .env = solo_env()},
    {.name = "clear the transcript of a conversation whose newest message is a received file",
     .argv = devhost(),
     .input = session("wait \"report.pdf\"\nrun murmel.clear_history\nwait \"Cleared from view\"\ntree\n"),
     .out = {"meta \"report.pdf\""},
     .never = {"No messages yet"},
     .env = solo_env({{"KELVANE_CHAT_SHARED_DB", "1"}}),
     .prepare = prepare_file_from_bob},
    {.name = "a conversation whose newest message is a received file names it on its row",
     .argv = devhost(),
     .input = session("wait \"report.pdf\"\ntree\n"),
     .out = {"\"bob\" | meta \"report.pdf\""},
     .never = {"No messages yet"},
     .env = solo_env({{"KELVANE_CHAT_SHARED_DB", "1"}}),
     .prepare = prepare_file_from_bob},
    {.name = "clear the transcript says the history is kept",
     .argv = devhost(),
     .input = session(kDemo + "type \"Type a message\" hello\nclick button:Send\nrun murmel.clear_history\n"
                              "notifications\n"),
     .out = {"Cleared the view of demo-peer; its history is kept. To see it again, choose another conversation, then "
             "demo-peer again"},
     .env = solo_env()},
    {.name = "clear the transcript of one of two conversations",
     .argv = devhost(),
     .input = session("select list: 0\nwait \"Offline\"\n" + kDemo + "run murmel.clear_history\nnotifications\n"),
     .out = {"Cleared the view of bob; its history is kept. To see it again, choose another conversation in the list, "
             "then bob again"},
     .env = solo_env({{"KELVANE_CHAT_SHARED_DB", "1"}}),
     .prepare = prepare_blocked_bob},
    {.name = "clear the transcript with no conversation selected",
     .argv = devhost(),
     .input = session("run murmel.clear_history\nnotifications\n"),
     .out = {"Nothing to clear: no conversation is selected. Choose a conversation in the list first"},
     .env = solo_env()},
    {.name = "attach command says to drop",
     .argv = devhost(),
     .input = session("run murmel.attach_file\nnotifications\n"),
     .out = {"To attach a file, drop it on the murmel panel"},
     .env = solo_env()},
    {.name = "attach button says to drop",
     .argv = devhost(),
     .input = session("click button:Attach\nnotifications\n"),
     .out = {"To attach a file, drop it on the murmel panel"},
     .env = solo_env()},

    // Sending.
    {.name = "send with no conversation selected",
     .argv = devhost(),
     .input = session("type \"Type a message\" hello\nclick button:Send\nnotifications\n"),
     .out = {"Not sent: no conversation is selected. Choose a conversation in the list"},
     .env = solo_env()},
    {.name = "send an empty message",
     .argv = devhost(),
     .input = session(kDemo + "click button:Send\nnotifications\n"),
     .out = {"Nothing to send: type a message first"},
     .env = solo_env()},
    {.name = "send to a peer not connected",
     .argv = devhost(),
     .input = session(kDemo + "type \"Type a message\" hello\nclick button:Send\ntree\nnotifications\n"),
     .out = {"Failed", "Not sent: demo-peer is not connected; send it again once demo-peer shows Connected"},
     .env = solo_env()},
    {.name = "paste with an empty clipboard",
     .argv = devhost(),
     .input = session(kDemo + "click button:Paste\nnotifications\n"),
     .out = {"Clipboard is empty"},
     .env = solo_env()},
    {.name = "paste the clipboard into the composer",
     .argv = devhost(),
     .input = session(kDemo + "clipboard \"from the clipboard\"\nclick button:Paste\n"
                              "wait \"from the clipboard\"\n"),
     .env = solo_env()},
    {.name = "send the clipboard when it is empty",
     .argv = devhost(),
     .input = session(kDemo + "run murmel.send_clipboard\nnotifications\n"),
     .out = {"\"Clipboard is empty\""},
     .env = solo_env()},
    {.name = "send the clipboard with no conversation selected",
     .argv = devhost(),
     .input = session("clipboard hello\nrun murmel.send_clipboard\nnotifications\n"),
     .out = {"Clipboard not sent: no conversation is selected"},
     .env = solo_env()},
    {.name = "send the clipboard",
     .argv = devhost(),
     .input = session(kDemo + "clipboard \"clip text\"\nrun murmel.send_clipboard\ntree\n"),
     .out = {"\"clip text\"", "Failed"},
     .env = solo_env()},

    // Dropping files.
    {.name = "drop with no conversation selected",
     .argv = devhost(),
     .input = session("drop 0 $DIR/note.txt\nnotifications\n"),
     .out = {"Not sent: note.txt (no conversation is selected). Choose a conversation in the list, then drop it "
             "again"},
     .env = solo_env(),
     .prepare = [](const std::string& dir) { write_file(dir + "/note.txt", "hello"); }},
    {.name = "drop a folder",
     .argv = devhost(),
     .input = session(kDemo + "drop 0 $DIR/pictures\nnotifications\n"),
     .out = {"Cannot send $DIR/pictures: it is a folder; only files can be sent, so drop the files in it instead"},
     .env = solo_env(),
     .prepare = [](const std::string& dir) { fs::create_directories(dir + "/pictures"); }},
    {.name = "drop an empty file",
     .argv = devhost(),
     .input = session(kDemo + "drop 0 $DIR/empty.txt\nnotifications\n"),
     .out = {"Cannot send $DIR/empty.txt: the file is empty, so there is nothing to send"},
     .env = solo_env(),
     .prepare = [](const std::string& dir) { write_file(dir + "/empty.txt", ""); }},
    {.name = "drop a named pipe",
     .argv = devhost(),
     .input = session(kDemo + "drop 0 $DIR/pipe\nnotifications\n"),
     .out = {"Cannot send $DIR/pipe: it is a pipe, not a file"},
     .env = solo_env(),
     .prepare = [](const std::string& dir) { ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0); }},
    {.name = "drop the null device",
     .argv = devhost(),
     .input = session(kDemo + "drop 0 /dev/null\nnotifications\n"),
     .out = {"Cannot send /dev/null: it is a device, not a file"},
     .env = solo_env()},
    {.name = "drop a file of exactly the limit",
     .argv = devhost(),
     .input = session(kDemo + "drop 0 $DIR/limit.bin\ntree\nnotifications\n"),
     .out = {"limit.bin \xE2\x80\xA2 16 MiB", "Not sent: demo-peer is not connected"},
     .never = {"16 MB", "File too large"},
     .env = solo_env(),
     .prepare = [](const std::string& dir) { make_sized_file(dir + "/limit.bin", 16777216); }},
    {.name = "drop a file one byte over the limit",
     .argv = devhost(),
     .input = session(kDemo + "drop 0 $DIR/over.bin\nnotifications\n"),
     .out = {"File too large: over.bin is 16,777,217 bytes; at most 16 MiB (16,777,216 bytes) can be sent"},
     .env = solo_env(),
     .prepare = [](const std::string& dir) { make_sized_file(dir + "/over.bin", 16777217); }},

    // Trust and block.
    {.name = "trust with no conversation selected",
     .argv = devhost(),
     .input = session("run murmel.trust_peer\nnotifications\n"),
     .out = {"Select a conversation to trust its peer"},
     .env = solo_env()},
    {.name = "block with no conversation selected",
     .argv = devhost(),
     .input = session("run murmel.block_peer\nnotifications\n"),
     .out = {"Select a conversation to block its peer"},
     .env = solo_env()},
    {.name = "trust a peer never connected",
     .argv = devhost(),
     .input = session(kDemo + "run murmel.trust_peer\nnotifications\n"),
     .out = {"Cannot trust demo-peer: the peer is not connected and verified"},
     .env = solo_env()},
    {.name = "a blocked peer is marked and a text to him says why it failed",
     .argv = devhost(),
     .input = session("select list: 0\nwait \"Offline \xE2\x80\xA2 Blocked\"\ntype \"Type a message\" hi\n"
                      "click button:Send\nrun murmel.block_peer\ntree\nnotifications\n"),
     .out = {"meta \"Blocked", "Failed",
             "Not sent: bob is blocked. To undo the block, run \\\"Trust the peer of the current murmel chat\\\" "
             "(murmel.trust_peer)",
             "bob is blocked already. To undo the block, run"},
     .env = solo_env({{"KELVANE_CHAT_SHARED_DB", "1"}}),
     .prepare = prepare_blocked_bob},
    {.name = "trust a peer just unblocked before he is back",
     .argv = devhost(),
     .input = session("select list: 0\nwait \"Offline \xE2\x80\xA2 Blocked\"\nrun murmel.trust_peer\n"
                      "wait-gone Blocked\nrun murmel.trust_peer\nnotifications\n"),
     .out = {"bob is trusted already: connected when bob is next on the network"},
     .never = {"Cannot trust"},
     .env = solo_env({{"KELVANE_CHAT_SHARED_DB", "1"}}),
     .prepare = prepare_blocked_bob,
     .after = expect_bob_trusted},
    {.name = "trust undoes a block",
     .argv = devhost(),
     .input = session("select list: 0\nwait \"Offline \xE2\x80\xA2 Blocked\"\nrun murmel.trust_peer\n"
                      "wait-gone Blocked\nnotifications\n"),
     .out = {"Unblocked bob: trusted now, and connected when bob is next on the network"},
     .env = solo_env({{"KELVANE_CHAT_SHARED_DB", "1"}}),
     .prepare = prepare_blocked_bob,
     .after = expect_bob_trusted},

    // The user name.
    {.name = "edit the user name",
     .argv = devhost(true),
     .input = session("click button:Edit\nreplace text_input: Ann\nclick button:Save\nwait \"Room: main \xE2\x80\xA2 "
                      "Ann\"\nconfig murmel\n"),
     .out = {"\"username\":\"Ann\""},
     .env = solo_env()},
    {.name = "save a user name past the limit",
     .argv = devhost(true),
     .input = session("click button:Edit\nreplace text_input: " + std::string(47, 'n') +
                      "\xC3\xA9z\nclick button:Save\nnotifications\nconfig murmel\n"),
     .out = {"The name was cut to \\\"" + std::string(47, 'n') +
                 "\\\": a name may have at most 48 bytes (a letter outside plain ASCII takes 2 to 4). To choose a "
                 "shorter one, type it in Edit",
             "\"username\":\"" + std::string(47, 'n') + "\""},
     .env = solo_env()},
    {.name = "save an empty user name",
     .argv = devhost(),
     .input = session("click button:Edit\nreplace text_input: \"  \"\nclick button:Save\nnotifications\n"),
     .out = {"The name was empty, so murmel uses \\\"solo\\\" (the computer's name, else Kelvane). To choose "
             "another, type it in Edit"},
     .env = solo_env()},

    // Configuration and environment.
    {.name = "configured name and room",
     .argv = devhost(true),
     .input = session("tree\n"),
     .out = {"Room: lab \xE2\x80\xA2 Ann"},
     .env = solo_env(),
     .prepare = [](const std::string& dir) { prepare_config(dir, R"({"username":"Ann","room":"lab"})"); }},
    {.name = "configured name that is not a text",
     .argv = devhost(true),
     .input = session(""),
     .err = {"username"},
     .env = solo_env(),
     .prepare = [](const std::string& dir) { prepare_config(dir, R"({"username":5})"); }},
    {.name = "configured name past the limit is said, and what quit writes in its place",
     .argv = devhost(true),
     .input = session("tree\nnotifications\n"),
     .out = {"Room: main \xE2\x80\xA2 " + std::string(48, 'n'),
             "Configuration key \\\"username\\\": \\\"" + std::string(60, 'n') +
                 "\\\" has 60 bytes, more than the 48 a name may have (a letter outside plain ASCII takes 2 to 4); "
                 "using \\\"" +
                 std::string(48, 'n') +
                 "\\\". At quit murmel writes into its section "
                 "\\\"username\\\": \\\"" +
                 std::string(48, 'n') + "\\\" in place of \\\"" + std::string(60, 'n') +
                 "\\\". To change a setting, edit the \\\"murmel\\\" section of the "
                 "host's configuration after quitting"},
     .env = solo_env(),
     .prepare = [](const std::string& dir) { prepare_config(dir, "{\"username\":\"" + std::string(60, 'n') + "\"}"); },
     .after =
         [](const std::string& dir, const ChildResult&) {
             // The 60-letter name was cut to 48 for the run, and quit rewrote the section with the
             // cut name, written by the host with a space after the colon.
             EXPECT_NE(config_file(dir).find("\"username\": \"" + std::string(48, 'n') + "\""), std::string::npos)
                 << config_file(dir);
             expect_logged(dir, "WARN [murmel] Configuration section written at quit: \"username\": \"" +
                                    std::string(48, 'n') + "\" in place of \"" + std::string(60, 'n') + "\"");
         }},
    {.name = "configured room that is not a text is said, and what quit writes in its place",
     .argv = devhost(true),
     .input = session("notifications\n"),
     .out = {"Configuration key \\\"room\\\": 5 is not a text in double quotes; using \\\"main\\\". At quit "
             "murmel writes into its section \\\"room\\\": \\\"main\\\" in place of 5."},
     .env = solo_env(),
     .prepare = [](const std::string& dir) { prepare_config(dir, R"({"room":5})"); },
     .after =
         [](const std::string& dir, const ChildResult&) {
             // The room of 5 is replaced by "main" at quit, and the warning is written to the log.
             expect_logged(dir,
                           "WARN [murmel] Configuration section written at quit: \"room\": \"main\" in place of 5");
         }},
    {.name = "configured key murmel does not know",
     .argv = devhost(true),
     .input = session("notifications\n"),
     .out = {"Configuration key \\\"nickname\\\" is not one of murmel's settings (\\\"username\\\", "
             "\\\"room\\\", \\\"unknown_peer_policy\\\"); it is ignored"},
     .never = {"in place of"},
     .env = solo_env(),
     .prepare = [](const std::string& dir) { prepare_config(dir, R"({"nickname":"Ann"})"); },
     .after =
         [](const std::string& dir, const ChildResult&) {
             // The unknown key is ignored by murmel but stays in the configuration file after the
             // run.
             EXPECT_NE(config_file(dir).find("\"nickname\": \"Ann\""), std::string::npos) << config_file(dir);
         }},
    {.name = "configured peer policy that is unknown",
     .argv = devhost(true),
     .input = session(""),
     .err = {"unknown_peer_policy", "prompt"},
     .env = solo_env(),
     .prepare = [](const std::string& dir) { prepare_config(dir, R"({"unknown_peer_policy":"maybe"})"); }},
    {.name = "announce address that is no address",
     .argv = kelvane::test_support::in_network_of_its_own(devhost()),
     .input = session("notifications\n"),
     .out = {"warn \"Murmel\" \"KELVANE_MURMEL_BROADCAST is \\\"127.255.255\\\", which is not an IPv4 address; "
             "announcing to 255.255.255.255. To announce elsewhere, set KELVANE_MURMEL_BROADCAST to an IPv4 address "
             "(127.255.255.255 keeps announces on this machine), or unset it\""},
     .env = solo_env({{"KELVANE_MURMEL_BROADCAST", "127.255.255"}}),
     // Announces would go to the whole network: here they go nowhere.
     .prepare =
         [](const std::string&) {
             if (!kelvane::test_support::network_of_its_own_available())
                 GTEST_SKIP() << "cannot make a network namespace here, and without one announces would leave the "
                                 "machine";
         }},
    {.name = "computer name on a first start",
     .argv = devhost(),
     .input = session("tree\n"),
     .out = {"Room: main \xE2\x80\xA2 Desk 7"},
     .env = solo_env({{"COMPUTERNAME", "Desk 7"}})},
    {.name = "keep-alive setting that is no number of seconds",
     .argv = devhost(),
     .input = session("notifications\n"),
     .out =
         {"warn \"Murmel\" \"KELVANE_MURMEL_KEEPALIVE is \\\"3s\\\", which is no number of seconds from 1 to 15; "
          "sessions keep the keep-alive of 15 s. To shorten the keep-alive, set KELVANE_MURMEL_KEEPALIVE to a number "
          "of seconds from 1 to 15, or unset it\""},
     .err = {"KELVANE_MURMEL_KEEPALIVE is \"3s\", which is no number of seconds from 1 to 15; sessions keep the "
             "keep-alive of 15 s"},
     .env = solo_env({{"KELVANE_MURMEL_KEEPALIVE", "3s"}})},
    {.name = "keep-alive setting shorter than a busy machine answers in",
     .argv = devhost(),
     .input = session("notifications\n"),
     .out = {"warn \"Murmel\" \"KELVANE_MURMEL_KEEPALIVE is \\\"0.000001\\\", less than the least of 1 s: a busy "
             "machine can be that late to answer, and its sessions would end; sessions keep the keep-alive of 15 s. To "
             "shorten the keep-alive, set KELVANE_MURMEL_KEEPALIVE to a number of seconds from 1 to 15, or unset it\""},
     .err = {"KELVANE_MURMEL_KEEPALIVE is \"0.000001\", less than the least of 1 s: a busy machine can be that late "
             "to answer, and its sessions would end; sessions keep the keep-alive of 15 s"},
     .env = solo_env({{"KELVANE_MURMEL_KEEPALIVE", "0.000001"}})},
    {.name = "one shared history file",
     .argv = devhost(),
     .input = session(kDemo),
     .env = solo_env({{"KELVANE_CHAT_SHARED_DB", "1"}}),
     .after = [](const std::string& dir,
                 const ChildResult&) { EXPECT_TRUE(fs::exists(dir + kMurmelFolder + "/murmel.db")); }},
    {.name = "data folder that cannot be made",
     .argv = devhost(),
     .input = session("tree\nnotifications\n"),
     .out = {"History and trust not kept", "Chat history and trust decisions are not kept: cannot write to"},
     .env = solo_env({{"APPDATA", "$DIR/a-file"}}),
     .prepare = [](const std::string& dir) { write_file(dir + "/a-file", "not a folder"); }},

    // The device identity and what outlives a run.
    {.name = "started without a profile says the history goes and leaves none",
     .argv = devhost(),
     .input = session(kDemo + "type \"Type a message\" hello\nclick button:Send\nnotifications\n"),
     .out = {"This run's device identity and chat history last only until quit"},
     .env = solo_env(),
     .after = expect_no_history_left},
    {.name = "started without a profile removes what a killed run left",
     .argv = devhost(),
     .input = session(""),
     .env = solo_env(),
     .prepare = prepare_killed_run,
     .after = expect_no_history_left},
    {.name = "started with a profile keeps the history",
     .argv = devhost(true),
     .input = session(kDemo),
     .never = {"last only until quit"},
     .env = solo_env(),
     .after =
         [](const std::string& dir, const ChildResult&) {
             // Only the top level of the data folder is searched; any entry whose name starts with
             // murmel_ counts as kept history.
             bool kept = false;
             for (const auto& entry : fs::directory_iterator(dir + kMurmelFolder))
                 kept = kept || entry.path().filename().string().starts_with("murmel_");
             EXPECT_TRUE(kept);
         }},
    {.name = "vault seed damaged",
     .argv = devhost(true),
     .input = session("notifications\n"),
     .out = {"No device identity: the device seed in the vault cannot be used",
             "To start again as a new device, remove the vault's entry peer-security / device_seed (in "
             "kelvane-devhost: vault-delete peer-security device_seed) and start murmel again; peers then see a "
             "new device and must trust it again."},
     .never = {"Once the vault can be read"},
     .env = solo_env(),
     .prepare = prepare_damaged_seed},
    {.name = "vault seed damaged, removed with the host's command, gives a new device at the next start",
     .argv = devhost(true),
     .input = session("vault-delete peer-security device_seed\n"),
     .out = {"removed the vault entry \"peer-security\" \"device_seed\" from $DIR/profile/vault.json"},
     .env = solo_env(),
     .prepare = prepare_damaged_seed,
     .after = expect_a_new_device_at_the_next_start},
    {.name = "vault seed damaged stays said on the panel",
     .argv = devhost(true),
     .input = session(kDemo + "frames 700\ntree\n"),
     .out = {"1 conversation \xE2\x80\xA2 No session can start: the device seed in the vault cannot be used"},
     .env = solo_env(),
     .prepare = prepare_damaged_seed},
    {.name = "vault that is a folder",
     .argv = devhost(true),
     .input = session("notifications\n"),
     .out = {"No device identity: the vault cannot be read (vault unavailable: $DIR/profile/vault.json is a folder",
             kVaultRemedy},
     .never = {"Once the vault can be read"},
     .exit_code = -1,
     .env = solo_env(),
     .prepare = [](const std::string& dir) { fs::create_directories(dir + "/profile/vault.json"); }},
    {.name = "vault that is an empty file",
     .argv = devhost(true),
     .input = session("notifications\n"),
     .out = {"No device identity: the vault cannot be read (vault unavailable: $DIR/profile/vault.json is empty, not "
             "a vault file)",
             kVaultRemedy},
     .never = {"Once the vault can be read"},
     .exit_code = -1,
     .env = solo_env(),
     .prepare = [](const std::string& dir) { write_file(dir + "/profile/vault.json", ""); }},
    {.name = "vault that is not a vault, moved away as told, gives a new device at the next start",
     .argv = devhost(true),
     .input = session("notifications\n"),
     .out = {"No device identity: the vault cannot be read (vault unavailable: $DIR/profile/vault.json is not a vault "
             "file)",
             kVaultRemedy},
     .never = {"Once the vault can be read"},
     .exit_code = -1,
     .env = solo_env(),
     .prepare = [](const std::string& dir) { write_file(dir + "/profile/vault.json", "[1,2,3]"); },
     .after = expect_a_new_device_once_the_vault_is_moved_away},

    // Two copies of one device.
    {.name = "a second copy on the same profile and data folder is refused and names the first",
     .argv = devhost(true),
     .input = session("tree\nnotifications\n"),
     .out = {"Not started: murmel runs already for this device (kelvane-devhost, process 4242, since 09:15)",
             "Not started: murmel already runs with this profile's device identity and the data folder "
             "$DIR/data/kelvane/plugins/murmel (kelvane-devhost, process 4242, since 09:15). Two copies would take "
             "each other's messages. Use that copy, or quit it and then start murmel here again."},
     .never = {"transport started"},
     .env = solo_env(),
     .prepare = prepare_running_copy,
     .after = expect_nothing_kept_by_the_refused_copy},
    {.name = "a second copy on the same profile with another data folder is refused and names the first",
     .argv = devhost(true),
     .input = session("tree\nnotifications\n"),
     .out = {"Not started: murmel runs already for this device (" + kOtherCopy + ")",
             "Not started: murmel already runs with this profile's device identity (" + kOtherCopy +
                 "). Two copies would take each other's messages. Use that copy, or quit it and then start murmel "
                 "here again."},
     .never = {"transport started"},
     .env = solo_env(),
     .prepare = prepare_copy_with_another_data_folder,
     .after = expect_nothing_kept_beside_the_other_copy},
    {.name = "edit the user name in a copy that did not start",
     .argv = devhost(true),
     .input = session("click button:Edit\nnotifications\ntree\npanels\n"),
     .out = {"warn \"Murmel\" \"Name not changed: this murmel did not start, because murmel already runs with this "
             "profile's device identity and the data folder $DIR/data/kelvane/plugins/murmel (kelvane-devhost, "
             "process 4242, since 09:15). Change the name in that copy, which keeps murmel's configuration\"",
             "Room: main \xE2\x80\xA2 alice"},
     .never = {"Edit Username", "Configuration section written", "At quit murmel writes"},
     .env = solo_env(),
     .prepare = prepare_running_copy_of_alice,
     .after = expect_configuration_untouched},
    {.name = "the saved state of a copy that did not start is what the pane had",
     .argv = devhost(true),
     .input = session("type \"Type a message\" unsent\nload-state murmel 1 {\"room\":\"lab\",\"draft\":\"half\"}\n"
                      "wait \"Room: lab\"\nsave-state murmel 1\n"),
     .out = {"\n{\"room\":\"lab\",\"draft\":\"half\"}\n"},
     .never = {"scroll_offset"},
     .env = solo_env(),
     .prepare = prepare_running_copy},
    {.name = "a running-state folder that is a file lets murmel start and says a second copy goes unseen",
     .argv = devhost(true),
     .input = session("tree\nnotifications\n"),
     .out = {"Room: main \xE2\x80\xA2 solo", "Not checked for a second copy: $DIR/run/kelvane is a file, not a folder",
             "warn \"Murmel\" \"Not checked whether murmel runs already with this device identity and another data "
             "folder: the lock folder $DIR/run/kelvane/murmel cannot be made: $DIR/run/kelvane is a file, not a "
             "folder. Two such copies would take each other's messages. Move $DIR/run/kelvane away (murmel makes the "
             "folder itself), then quit murmel and start it again.\""},
     .never = {"Not started"},
     .env = solo_env(),
     .prepare = prepare_running_state_folder_that_is_a_file},
    {.name = "a copy that crashed does not keep the next one out",
     .argv = devhost(true),
     .input = session("tree\n"),
     .out = {"Room: main \xE2\x80\xA2 solo"},
     .never = {"Not started", "runs already"},
     .env = solo_env(),
     .prepare = prepare_crashed_copy,
     .after = expect_started_and_let_go},

    // The pane's saved state.
    {.name = "saved state restores room and draft",
     .argv = devhost(),
     .input = session(kDemo + "load-state murmel 1 {\"room\":\"lab\",\"draft\":\"half written\"}\n"
                              "wait \"Room: lab\"\nwait \"half written\"\n"),
     .env = solo_env()},
    {.name = "saved state is written",
     .argv = devhost(),
     .input = session(kDemo + "type \"Type a message\" unsent\nsave-state murmel 1\n"),
     .out = {"\"room\":\"main\"", "\"draft\":\"unsent\""},
     .env = solo_env()},
};

class MurmelActions : public kelvane::test_support::ActionTableTest {};

// Runs the single row given as this test's parameter, prepare and after checks included.
TEST_P(MurmelActions, AnswersWhereThePersonLooks) {
    run_row();
}

// One test per row of kRows, each named through row_name.
INSTANTIATE_TEST_SUITE_P(Rows, MurmelActions, testing::ValuesIn(kelvane::test_support::by_address(kRows)),
                         kelvane::test_support::row_name);

}  // namespace
