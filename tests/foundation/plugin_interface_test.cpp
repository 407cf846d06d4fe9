/*
 * Loads a small plug-in library with dlopen and drives its C entry point against a fake host whose
 * function table records each call as a line of text. SetUp opens the library, looks up
 * kelvane_plugin_init and fills the table before any test runs, and TearDown closes the library.
 * The tests check the descriptor the entry returns, the info record, the order of registrations
 * during init, and which symbols the library exports.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane/plugin_api.h"

namespace {

struct Recorder {
    KelvaneHost host{};
    KelvaneHostTable table{};
    std::vector<std::string> calls;
};

// host is the first member of Recorder, and the plug-in is handed &rec_.host, so casting that
// pointer back reaches the whole Recorder.
Recorder* recorder_of(KelvaneHost* host) {
    return reinterpret_cast<Recorder*>(host);
}

class PluginInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than during a
        // test; RTLD_LOCAL keeps the library's symbols out of global lookup.
        lib_ = dlopen(KELVANE_PLUGIN_DIR "/tiny_plugin.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        entry_ = reinterpret_cast<KelvanePluginInitFn>(dlsym(lib_, "kelvane_plugin_init"));
        ASSERT_NE(entry_, nullptr);
        rec_.host.table = &rec_.table;
        // Lambdas without captures turn into plain function pointers that the C table can hold;
        // the title and the callback are ignored, and 0 is returned.
        rec_.table.register_command = [](KelvaneHost* h, const char* id, const char*, CommandCallback, void*) {
            recorder_of(h)->calls.push_back(std::string("register ") + id);
            return 0;
        };
        rec_.table.bind_key = [](KelvaneHost* h, const char* chord, const char* id) {
            recorder_of(h)->calls.push_back(std::string("bind ") + chord + " " + id);
            return 0;
        };
    }
    void TearDown() override {
        if (lib_) dlclose(lib_);
    }
    void* lib_ = nullptr;
    KelvanePluginInitFn entry_ = nullptr;
    Recorder rec_;
};

TEST_F(PluginInterfaceTest, EntryReturnsTheSameDescriptorEveryTime) {
    const PluginDescriptor* d = entry_();
    ASSERT_NE(d, nullptr);
    // The same pointer must come back on a second call; the optional hooks the plug-in does not
    // use are left null.
    EXPECT_EQ(d, entry_());
    EXPECT_NE(d->init, nullptr);
    EXPECT_EQ(d->save_state, nullptr);
    EXPECT_EQ(d->create_panel, nullptr);
}

TEST_F(PluginInterfaceTest, GetInfoFillsTheRecordBeforeInit) {
    PluginInfo info{};
    PluginInfo* out = entry_()->get_info(&info);
    EXPECT_EQ(out, &info);
    // The record must carry API version 16 and the plug-in's name and version before init has run.
    EXPECT_EQ(info.api_version, 16u);
    EXPECT_STREQ(info.name, "tiny");
    EXPECT_STREQ(info.version, "1.0.0");
}

TEST_F(PluginInterfaceTest, CommandsRegisterInOrderAndBindOnlyGivenChords) {
    ASSERT_EQ(entry_()->init(&rec_.host), 0);
    // tiny.quiet gets no bind line, so a key is bound only for a command that was given a chord,
    // right after that command registers.
    std::vector<std::string> want = {"register tiny.ping", "bind Ctrl+Shift+P tiny.ping", "register tiny.quiet"};
    EXPECT_EQ(rec_.calls, want);
}

TEST_F(PluginInterfaceTest, LibraryExportsOnlyTheEntry) {
    // Static helpers of the plug-in must not leak into the process's symbol space.
    EXPECT_EQ(dlsym(lib_, "_ZN7kelvane17register_commandsEP11KelvaneHostPK11CommandSpecm"), nullptr);
    EXPECT_EQ(dlsym(lib_, "gl_get_proc"), nullptr);
}

}  // namespace
