// The plug-in skeleton: the descriptor it makes from a binding, the object's
// lifetime, and one guard per entry that logs and contains an exception.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "devhost/host_fixture.h"
#include "devhost/services/tool_windows.h"
#include "plugin_support/command_table.h"
#include "plugin_support/plugin_entry.h"

namespace kelvane {
namespace {

using devhost::LogBook;

// Which entry throws next; "" for none.
std::string g_throw_in;
// Throws only when g_throw_in names this entry. "on_frame" throws std::bad_alloc, so one guard is
// seen handling an exception that is not a runtime_error; the test logs it as "on_frame stopped:
// std::bad_alloc". Every other entry throws a runtime_error whose text "thrown in <entry>" is what
// the tests expect after "stopped: ".
void maybe_throw(const char* entry) {
    if (g_throw_in != entry) return;
    if (g_throw_in == "on_frame") throw std::bad_alloc();
    throw std::runtime_error(std::string("thrown in ") + entry);
}

// The plug-in object for ThrowingPlugin and BarePlugin. After one frame and one count command, the
// tests expect both counts to be 1.
struct Counter {
    int frames = 0;
    int commands = 0;
};

// Reached through object_command. It throws before counting, so a run that throws leaves commands
// unchanged.
void count_command(Counter& c) {
    maybe_throw("command");
    ++c.commands;
}

// Needs no object: counts here.
int g_host_commands = 0;
// Takes no object, so it can still count while no Counter exists (see the call through
// host_command in the no-object test).
void count_host_command(HostApi) {
    maybe_throw("host command");
    ++g_host_commands;
}

// Provides every optional entry, and each one calls maybe_throw under its own name, so a test can
// make exactly one entry throw.
struct ThrowingPlugin {
    using Object = Counter;
    // Fields are name, version, description and author; get_info hands them back in that order.
    static constexpr PluginIdentity kIdentity = {"thrower", "1.2.3", "Throws where it is told", "tests"};
    // "{}" is also the text the tests expect save_state to answer when it has no object or when it
    // throws.
    static constexpr const char* kNoState = "{}";

    // Creates the object, registers the commands and only then may throw. A throwing init
    // therefore fails after both have happened, and the init test checks that the object is still
    // discarded. The command table is static, so its entries outlive this call.
    static int32_t init(HostApi host) {
        PluginObject<Counter>::create();
        static const CommandSpec kCommands[] = {
            {"thrower.count", "Count", &object_command<ThrowingPlugin, &count_command>, nullptr, nullptr},
            {"thrower.host", "Count without the object", &host_command<ThrowingPlugin, &count_host_command>, nullptr,
             nullptr}};
        (void)register_commands(host, kCommands);
        maybe_throw("init");
        return 0;
    }
    // Even when this throws, the object is gone afterwards: the shutdown case expects object_kept
    // to be false.
    static void shutdown(HostApi, Counter&) { maybe_throw("shutdown"); }
    static void on_frame(HostApi, Counter& c, double) {
        maybe_throw("on_frame");
        ++c.frames;
    }
    // Returns a string literal, so the pointer stays valid after the call returns.
    static const char* save_state(HostApi, Counter&, int32_t) {
        maybe_throw("save_state");
        return "{\"saved\":true}";
    }
    static void load_state(HostApi, Counter&, int32_t, const char*) { maybe_throw("load_state"); }
    // 0 is success here; -1 is the failure answer the tests expect from a guarded or objectless
    // call.
    static int32_t create_panel(HostApi, Counter&) {
        maybe_throw("create_panel");
        return 0;
    }
};

// Only init: every other slot but shutdown (which discards the object) and get_info is null.
struct BarePlugin {
    using Object = Counter;
    static constexpr PluginIdentity kIdentity = {"bare", "0.1", "Nothing but init", "tests"};
    // A freshly created Counter has frames == 0, so init reports success and leaves the object
    // alive.
    static int32_t init(HostApi) { return PluginObject<Counter>::create().frames; }
};

// A tool window whose slider moves reach the plug-in object.
struct Tuner {
    // Stays -1 until init stores the id that create_window returns.
    int32_t window = -1;
    std::vector<std::string> changes;  // "window key value"
};

// A change to "u_throw" throws before anything is recorded. So of two slider moves, only the
// "u_mix" one lands in changes, for example "<window> u_mix 0.5".
void record_change(HostApi, Tuner& t, int32_t window, std::string_view key, std::string_view value) {
    if (key == "u_throw") throw std::runtime_error("thrown in a change");
    t.changes.push_back(std::to_string(window) + " " + std::string(key) + " " + std::string(value));
}

struct TunerPlugin {
    using Object = Tuner;
    static constexpr PluginIdentity kIdentity = {"tuner", "0.1", "A window of sliders", "tests"};
    // The object is created before the window so the window id can be stored in it. The change
    // callback gets null user data, and every host result except the window id is ignored.
    static int32_t init(HostApi host) {
        Tuner& t = PluginObject<Tuner>::create();
        t.window = host.create_window("Tune", 200, 120, 1);
        (void)host.window_add_slider(t.window, "u_mix", "mix", 0.25f, 0.0f, 1.0f, 0.25f);
        (void)host.window_add_slider(t.window, "u_throw", "throw", 0.0f, 0.0f, 1.0f, 0.5f);
        (void)host.set_window_change_callback(t.window, &object_window_change<TunerPlugin, &record_change>, nullptr);
        (void)host.show_window(t.window);
        return 0;
    }
};

struct Resident {
    int inits = 0;
};
// With load_to_unload, the test below finds the object already present once descriptor() is
// called, still present after shutdown, and with a null shutdown slot.
struct ResidentPlugin {
    using Object = Resident;
    static constexpr PluginIdentity kIdentity = {"resident", "0.1", "Lives with its library", "tests"};
    static constexpr ObjectLifetime kLifetime = ObjectLifetime::load_to_unload;
    static std::unique_ptr<Resident> make_resident() { return std::make_unique<Resident>(); }
    // Increments inits and succeeds only on the first call; any later init on the same object
    // answers -1.
    static int32_t init(HostApi) { return ++PluginObject<Resident>::get()->inits == 1 ? 0 : -1; }
};

class PluginEntryTest : public devhost::testing::DevhostTest {
protected:
    // These globals live for the whole file, so each test starts with no entry set to throw and no
    // host commands counted.
    void SetUp() override {
        g_throw_in.clear();
        g_host_commands = 0;
    }
    // PluginObject holds one object per type across tests, so the Counter and Tuner objects left
    // by a test are discarded here. The Resident object is not discarded here.
    void TearDown() override {
        PluginObject<Counter>::discard();
        PluginObject<Tuner>::discard();
        DevhostTest::TearDown();
    }
    // Passes the descriptor's address to the roster. With init=false a test can call entries
    // before any object exists.
    devhost::Plugin& add(const PluginDescriptor& descriptor, bool init = true) {
        devhost::PluginOptions o;
        o.init = init;
        return *host().roster().add(&descriptor, o);
    }
    // Collects the messages of error-level lines whose source is the given plug-in name, in log
    // order.
    std::vector<std::string> errors(const std::string& source) {
        std::vector<std::string> out;
        for (const devhost::LogLine& l : host().service<LogBook>().lines()) {
            if (l.source == source && l.level == devhost::LogLevel::error) out.push_back(l.message);
        }
        return out;
    }
};

TEST_F(PluginEntryTest, TheDescriptorHasASlotForEachEntryTheBindingProvides) {
    const PluginDescriptor& full = PluginEntry<ThrowingPlugin>::descriptor();
    EXPECT_TRUE(full.init && full.shutdown && full.on_frame && full.get_info && full.save_state && full.load_state &&
                full.create_panel);
    const PluginDescriptor& bare = PluginEntry<BarePlugin>::descriptor();
    EXPECT_NE(bare.init, nullptr);
    EXPECT_NE(bare.shutdown, nullptr) << "it discards the object";
    EXPECT_NE(bare.get_info, nullptr);
    EXPECT_EQ(bare.on_frame, nullptr);
    EXPECT_EQ(bare.save_state, nullptr);
    EXPECT_EQ(bare.load_state, nullptr);
    EXPECT_EQ(bare.create_panel, nullptr);

    PluginInfo info{};
    // get_info fills the caller's struct and returns that same pointer; given null, it returns
    // null.
    EXPECT_EQ(full.get_info(&info), &info);
    EXPECT_EQ(info.api_version, kPluginApiVersion);
    EXPECT_STREQ(info.name, "thrower");
    EXPECT_STREQ(info.version, "1.2.3");
    EXPECT_STREQ(info.description, "Throws where it is told");
    EXPECT_STREQ(info.author, "tests");
    EXPECT_EQ(full.get_info(nullptr), nullptr);
}

// Without an object, each entry answers its failure value at once: -1, "{}", or nothing.
TEST_F(PluginEntryTest, EveryEntryAnswersAtOnceWithoutTheObjectOrTheHost) {
    const PluginDescriptor& d = PluginEntry<ThrowingPlugin>::descriptor();
    ASSERT_EQ(PluginObject<Counter>::get(), nullptr);
    devhost::Plugin& p = add(d, false);
    EXPECT_EQ(d.create_panel(p.host_object()), -1);
    EXPECT_STREQ(d.save_state(p.host_object(), 1), "{}");
    d.load_state(p.host_object(), 1, "{}");
    d.on_frame(p.host_object(), 0.1);
    d.shutdown(p.host_object());
    // A null host makes init fail without creating the object; the get below confirms that.
    EXPECT_EQ(d.init(nullptr), -1);
    EXPECT_EQ(PluginObject<Counter>::get(), nullptr);
    // Only a command that needs no object still runs.
    object_command<ThrowingPlugin, &count_command>(p.host_object(), nullptr);
    host_command<ThrowingPlugin, &count_host_command>(p.host_object(), nullptr);
    EXPECT_EQ(g_host_commands, 1);

    ASSERT_TRUE(host().roster().init(p));
    ASSERT_NE(PluginObject<Counter>::get(), nullptr);
    // Even with the object present, a null host gives -1, and on_frame does not count (frames
    // stays 0).
    EXPECT_EQ(d.create_panel(nullptr), -1);
    d.on_frame(nullptr, 0.1);
    EXPECT_EQ(PluginObject<Counter>::get()->frames, 0);
    host().roster().shutdown(p);
    EXPECT_EQ(PluginObject<Counter>::get(), nullptr) << "discarded after shutdown";
}

// Each entry throws once: the exception is logged with the plug-in's name,
// the entry answers its failure value and the host goes on.
TEST_F(PluginEntryTest, AnExceptionInAnyEntryIsLoggedAndContained) {
    // object_kept is false only for shutdown, whose guard still discards the object.
    struct Case {
        const char* entry;
        std::function<void(devhost::Plugin&)> call;  // calls the entry and checks its answer
        const char* logged;
        bool object_kept;
    };
    const Case cases[] = {
        {"on_frame", [&](devhost::Plugin&) { host().frames().run(0.1); }, "on_frame stopped: std::bad_alloc", true},
        {"create_panel", [&](devhost::Plugin& p) { EXPECT_EQ(host().calls().create_panel(p), -1); },
         "create_panel stopped: thrown in create_panel", true},
        {"save_state", [&](devhost::Plugin& p) { EXPECT_EQ(host().calls().save_state(p, 1), "{}"); },
         "save_state stopped: thrown in save_state", true},
        {"load_state", [&](devhost::Plugin& p) { EXPECT_TRUE(host().calls().load_state(p, 1, "{}")); },
         "load_state stopped: thrown in load_state", true},
        {"command", [&](devhost::Plugin&) { EXPECT_TRUE(host().calls().run_command("thrower.count")); },
         "command thrower.count stopped: thrown in command", true},
        {"host command", [&](devhost::Plugin&) { EXPECT_TRUE(host().calls().run_command("thrower.host")); },
         "command thrower.host stopped: thrown in host command", true},
        {"shutdown", [&](devhost::Plugin& p) { host().roster().shutdown(p); }, "shutdown stopped: thrown in shutdown",
         false},
    };
    // Each case adds a new plug-in instance and unloads it at the end, so each one starts from a
    // fresh init.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        devhost::Plugin& p = add(PluginEntry<ThrowingPlugin>::descriptor());
        ASSERT_EQ(p.init_result(), 0);
        // Only the error lines added after this point are compared, so exactly one new line is
        // expected per case.
        const size_t before = errors("thrower").size();
        g_throw_in = c.entry;
        c.call(p);
        // Cleared straight after the call, so the checks below run without anything throwing.
        g_throw_in.clear();
        const std::vector<std::string> all = errors("thrower");
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  std::vector<std::string>{c.logged});
        EXPECT_EQ(PluginObject<Counter>::get() != nullptr, c.object_kept);
        // The host and the plug-in go on.
        host().frames().run(0.1);
        if (c.object_kept) {
            EXPECT_EQ(PluginObject<Counter>::get()->frames, 1);
            EXPECT_TRUE(host().calls().run_command("thrower.count"));
            EXPECT_EQ(PluginObject<Counter>::get()->commands, 1);
            // g_host_commands is not reset between cases, so the check compares against its value
            // before this run.
            const int host_commands = g_host_commands;
            EXPECT_TRUE(host().calls().run_command("thrower.host"));
            EXPECT_EQ(g_host_commands, host_commands + 1);
        }
        host().roster().unload(p);
    }
}

// Appears in no command table, so the guard has no id to name it by.
void unregistered_command(Counter&) {
    throw std::runtime_error("thrown in a command no table registered");
}

// A callback the table registered under two ids is named by both, since the
// host does not say which one it ran; one no table registered is "a command".
TEST_F(PluginEntryTest, TheGuardNamesACommandByEveryIdItWasRegisteredUnder) {
    devhost::Plugin& p = add(PluginEntry<ThrowingPlugin>::descriptor());
    ASSERT_EQ(p.init_result(), 0);
    // Registers the same host_command callback a second time, under "thrower.host_again".
    const CommandSpec again[] = {{"thrower.host_again", "The host command under a second id",
                                  &host_command<ThrowingPlugin, &count_host_command>, nullptr, nullptr}};
    ASSERT_TRUE(register_commands(p.host_object(), again).is_ok());
    g_throw_in = "host command";
    EXPECT_TRUE(host().calls().run_command("thrower.host_again"));
    g_throw_in.clear();
    // Called directly with no table entry, so the log line can only say "a command".
    object_command<ThrowingPlugin, &unregistered_command>(p.host_object(), nullptr);
    EXPECT_EQ(errors("thrower"),
              (std::vector<std::string>{"command thrower.host or thrower.host_again stopped: thrown in host command",
                                        "a command stopped: thrown in a command no table registered"}));
}

TEST_F(PluginEntryTest, AToolWindowsChangesReachTheObjectGuarded) {
    devhost::Plugin& p = add(PluginEntry<TunerPlugin>::descriptor());
    ASSERT_EQ(p.init_result(), 0);
    auto& windows = host().service<devhost::ToolWindows>();
    const int32_t window = PluginObject<Tuner>::get()->window;
    // The u_mix move is recorded; the u_throw move throws inside record_change and is logged under
    // "tuner".
    ASSERT_TRUE(windows.move_slider(window, "u_mix", 0.5f));
    ASSERT_TRUE(windows.move_slider(window, "u_throw", 1.0f));
    EXPECT_EQ(PluginObject<Tuner>::get()->changes, std::vector<std::string>{std::to_string(window) + " u_mix 0.5"});
    EXPECT_EQ(errors("tuner"), std::vector<std::string>{"a window change callback stopped: thrown in a change"});

    // A change without a key or a value, or without the object, reaches nothing.
    const WindowChangeCallback change = &object_window_change<TunerPlugin, &record_change>;
    // A null key or a null value reaches nothing, so changes keeps its single entry.
    change(p.host_object(), window, nullptr, "1");
    change(p.host_object(), window, "u_mix", nullptr);
    EXPECT_EQ(PluginObject<Tuner>::get()->changes.size(), 1u);
    host().roster().shutdown(p);
    ASSERT_EQ(PluginObject<Tuner>::get(), nullptr);
    // After shutdown there is no object, and with a null host nothing runs either; these calls
    // only must not fail.
    change(p.host_object(), window, "u_mix", "1");
    change(nullptr, window, "u_mix", "1");
}

TEST_F(PluginEntryTest, AnInitThatThrowsFailsAndDiscardsTheObject) {
    g_throw_in = "init";
    devhost::Plugin& p = add(PluginEntry<ThrowingPlugin>::descriptor());
    // init threw after creating the object and registering commands, yet the test expects -1, no
    // object, and one logged error.
    EXPECT_EQ(p.init_result(), -1);
    EXPECT_EQ(PluginObject<Counter>::get(), nullptr);
    EXPECT_EQ(errors("thrower"), std::vector<std::string>{"init stopped: thrown in init"});
    // The commands were registered before the throw. Whatever run_command answers, no Counter
    // exists for count_command.
    host().calls().run_command("thrower.count");  // whether the host kept it or not, nothing runs
    host().frames().run(0.1);
}

TEST_F(PluginEntryTest, AResidentObjectLivesFromTheDescriptorOnAndOutlivesShutdown) {
    const PluginDescriptor& d = PluginEntry<ResidentPlugin>::descriptor();
    // The object already exists before add or init has run.
    Resident* resident = PluginObject<Resident>::get();
    ASSERT_NE(resident, nullptr);
    EXPECT_EQ(d.shutdown, nullptr) << "nothing to discard, nothing to do";
    devhost::Plugin& p = add(d);
    EXPECT_EQ(p.init_result(), 0);
    host().roster().shutdown(p);
    // Shutdown leaves the same object in place, and init ran on it exactly once.
    EXPECT_EQ(PluginObject<Resident>::get(), resident);
    EXPECT_EQ(resident->inits, 1);
}

}  // namespace
}  // namespace kelvane
