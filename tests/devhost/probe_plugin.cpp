// A plug-in built only for the devhost's own tests and its demo. It builds a
// panel with a widget of most kinds, draws a canvas (a known background and a
// centred square in the colour picked in the dropdown), writes configuration,
// uses the vault and logs what happens to it, so tests can follow along.
// Each copy has a name and key chord of its own (probe_identity.h): two copies
// can be loaded side by side.
#include <glad/gl.h>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "kelvane/plugin_api.h"
#include "plugin_support/command_table.h"
#include "plugin_support/gl_loader.h"
#include "plugin_support/gl_state_guard.h"
#include "plugin_support/shader_build.h"
#include "tests/devhost/probe_identity.h"

namespace {

using kelvane::devhost::probe::kName;

// The square's colours, in dropdown order; the background is (0.1, 0.2, 0.3).
constexpr float kColours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Holds all the state of one loaded copy. A handle of 0 or an index of -1 means that thing does
// not exist now.
struct Probe {
    KelvaneHost* host = nullptr;
    const KelvaneHostTable* t = nullptr;
    int32_t panel = -1;
    // Handles kept for later updates; forget_panel zeroes them when the panel goes.
    WidgetHandle status = 0, canvas = 0, list = 0, footer = 0;
    // Index of the last dialog made, kept even after it closes; cmd_open_dialog checks whether it
    // is still open.
    int32_t dialog = -1;
    WidgetHandle dialog_input = 0;
    int pings = 0;
    int colour = 0;
    // Audio stream made by cmd_tone; a nonzero value blocks a second one.
    uint32_t stream = 0;
    // Backing store for the pointer probe_save_state returns, so the pointer stays valid until the
    // next save or shutdown.
    std::string state_text;
    // GL object names; 0 means not yet made in the current context.
    GLuint program = 0, vao = 0, vbo = 0;
};

// Null before init, after a failed init and after shutdown. Most callbacks dereference it without
// a check, so they must run only between a successful init and shutdown.
Probe* g_probe = nullptr;

std::string cmd_id(const char* action) {
    // With the name devhost_probe, "open_dialog" becomes devhost_probe.open_dialog, the form the
    // tests run.
    return std::string(kName) + "." + action;
}

void log(const std::string& text) {
    // Logs under the copy's own name, so two copies' lines stay apart.
    g_probe->t->log_info(g_probe->host, kName, text.c_str());
}

void show_status() {
    Probe& p = *g_probe;
    // There is nothing to update when no panel or status label exists.
    if (p.panel < 0 || !p.status) return;
    // Changes to the panel are made between its begin and end update calls.
    p.t->begin_panel_update(p.host, p.panel);
    p.t->set_text(p.host, p.status, ("pings: " + std::to_string(p.pings)).c_str());
    p.t->end_panel_update(p.host, p.panel);
}

// ---- GL ----

bool make_gl_objects() {
    Probe& p = *g_probe;
    // Already built in this context. on_context_reset zeroes program, so the next draw builds
    // again.
    if (p.program) return true;
    const kelvane::ShaderBuild program = kelvane::build_shader_program(
        "#version 330 core\nlayout(location = 0) in vec2 pos;\n"
        "void main() { gl_Position = vec4(pos, 0.0, 1.0); }\n",
        "#version 330 core\nuniform vec4 colour;\nout vec4 frag;\n"
        "void main() { frag = colour; }\n");
    // A failed build leaves all names 0, so each later draw tries again and shows only the
    // background.
    if (!program) return false;
    p.program = program.name();
    // Two triangles covering -0.5..0.5 in clip space, the middle half of each axis. On the 64x48
    // canvas that is x 16 to 48 and y 12 to 36.
    const float quad[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
    glGenVertexArrays(1, &p.vao);
    glGenBuffers(1, &p.vbo);
    glBindVertexArray(p.vao);
    glBindBuffer(GL_ARRAY_BUFFER, p.vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Attribute 0 is the shader's vec2 pos: two tightly packed floats per vertex, read from the
    // buffer bound above.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Left unbound so later GL calls outside the probe don't change this array or buffer.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void delete_gl_objects() {
    Probe& p = *g_probe;
    // Each name is deleted only if it was made; zeroing afterwards lets make_gl_objects build
    // again.
    if (p.vbo) glDeleteBuffers(1, &p.vbo);
    if (p.vao) glDeleteVertexArrays(1, &p.vao);
    if (p.program) glDeleteProgram(p.program);
    p.program = p.vao = p.vbo = 0;
}

// Looked up at the first draw rather than in init, so the probe also runs
// under a host that makes its GL context only once something draws.
bool gl_loaded() {
    // The static runs the lookup once per loaded library. A failure logs "no GL" once, and every
    // later draw then returns without drawing.
    static const bool loaded = [] {
        if (kelvane::load_gl()) return true;
        log("no GL");
        return false;
    }();
    return loaded;
}

void draw_canvas(const CanvasInfo* info, void*) {
    // Missing canvas info, missing plug-in state or no GL means nothing is drawn.
    if (!info || !g_probe || !gl_loaded()) return;
    // The host goes on drawing with its own state once this returns.
    kelvane::GlStateGuard guard;
    // The background is cleared before the shader is built, so a failed build still leaves the
    // canvas a known colour.
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!make_gl_objects()) return;
    Probe& p = *g_probe;
    // colour stays between 0 and 2 because on_colour ignores other indices.
    const float* c = kColours[p.colour];
    glUseProgram(p.program);
    // The uniform location is looked up at every draw rather than kept.
    glUniform4f(glGetUniformLocation(p.program, "colour"), c[0], c[1], c[2], 1.0f);
    glBindVertexArray(p.vao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

// ---- widget callbacks ----

void on_ping(void*) {
    // Both the Ping button and the P key come here, and the label refresh follows the count.
    ++g_probe->pings;
    log("ping " + std::to_string(g_probe->pings));
    show_status();
}

void on_enabled(int32_t checked, void*) {
    log("enabled: " + std::to_string(checked));
}

void on_level(float value, void*) {
    // The cast truncates. With the slider's step of 1 the host has already snapped the value, as
    // 7.4 to 7 in the tests.
    log("level: " + std::to_string(static_cast<int>(value)));
    std::string text = "{\"level\":" + std::to_string(static_cast<int>(value)) + "}";
    // Merged, so only level changes in the plug-in's configuration.
    g_probe->t->set_plugin_config(g_probe->host, text.c_str(), kConfigMerge);
}

// The length only: the whole text at every key would make typing a long text
// cost the square of its length in the log.
void on_name(const char* text, void*) {
    // strlen counts bytes, so typing "Bö" logs 1 then 3.
    log(text ? "name length: " + std::to_string(std::strlen(text)) : std::string("name: (null)"));
}

void on_colour(int32_t index, int32_t, void*) {
    // Out-of-range indices are ignored, which keeps kColours indexing inside its three rows.
    if (index < 0 || index > 2) return;
    g_probe->colour = index;
    log("colour: " + std::to_string(index));
}

void on_row_selected(int32_t index, int32_t, void*) {
    log("row selected: " + std::to_string(index));
}
void on_row_activated(int32_t index, int32_t, void*) {
    log("row activated: " + std::to_string(index));
}

void on_drop(KelvaneHost*, int32_t, const DropInfo* drop, void*) {
    if (!drop) return;
    // The loop reads count entries of paths and skips any null entry.
    for (int32_t i = 0; i < drop->count; ++i) {
        if (!drop->paths[i]) continue;
        // A folder is the one thing the probe complains about, so the host's
        // showing of plug-in warnings has something to show.
        if (std::filesystem::is_directory(drop->paths[i])) {
            g_probe->t->log_warn(g_probe->host, kName,
                                 (std::string("cannot take a folder: ") + drop->paths[i]).c_str());
        } else {
            log(std::string("dropped: ") + drop->paths[i]);
            // Shown as the panel's footer too: a name from outside, in a widget.
            Probe& p = *g_probe;
            // The footer is touched only while the panel exists.
            if (p.panel >= 0 && p.footer) {
                p.t->begin_panel_update(p.host, p.panel);
                p.t->set_text(p.host, p.footer, drop->paths[i]);
                p.t->end_panel_update(p.host, p.panel);
            }
        }
    }
}

// Returning 1 consumes the key; returning 0 lets the host pass it on.
int32_t on_key(KelvaneHost*, int32_t, int32_t key, int32_t, int32_t action, int32_t mods, void*) {
    // P without modifiers pings; everything else is left to the host.
    if (action == 1 && key == 80 && (mods & 0x0F) == 0) {
        on_ping(nullptr);
        return 1;
    }
    return 0;
}

void on_focus(KelvaneHost*, int32_t, int32_t focused, void*) {
    log("focus: " + std::to_string(focused));
}

void on_context_reset(int32_t, void*) {
    // The objects went with the old context: forget them, the next draw remakes them.
    g_probe->program = g_probe->vao = g_probe->vbo = 0;
    log("context reset");
}

int32_t on_theme(KelvaneHost*, const char* event, const char* payload, void*) {
    // A null event or payload is logged as ? or as empty rather than passed to std::string. The
    // function returns 0 in every case.
    log(std::string("event ") + (event ? event : "?") + ": " + (payload ? payload : ""));
    return 0;
}

// ---- panel ----

int32_t open_panel() {
    // Returns 0 when the panel is already open or has just been built, and -1 when the host gives
    // no panel. Widgets are created in a fixed order, which fixes their numbers in the tests'
    // panel dump.
    Probe& p = *g_probe;
    const KelvaneHostTable* t = p.t;
    KelvaneHost* h = p.host;
    if (p.panel >= 0 && t->is_panel_open(h, p.panel)) return 0;
    p.panel = t->create_widget_panel(h, "right", 0.4f, "Probe");
    if (p.panel < 0) return -1;
    t->begin_panel_update(h, p.panel);

    WidgetHandle header = t->create_row(h, 8);
    t->add_child(h, header, t->create_label(h, "Probe", 1));
    t->add_child(h, header, t->create_spacer(h));
    // Shows the count kept across closes, so a reopened panel starts from it.
    p.status = t->create_label(h, ("pings: " + std::to_string(p.pings)).c_str(), 3);
    t->add_child(h, header, p.status);

    WidgetHandle body = t->create_column(h, 8);
    WidgetHandle controls = t->create_row(h, 8);
    WidgetHandle ping = t->create_button(h, "Ping", 0);
    t->set_click_callback(h, ping, on_ping, nullptr);
    WidgetHandle enabled = t->create_checkbox(h, "Enabled", 1);
    t->set_toggle_callback(h, enabled, on_enabled, nullptr);
    t->add_child(h, controls, ping);
    t->add_child(h, controls, enabled);
    t->add_child(h, body, controls);

    // Range 0 to 10, starting at 5, with a step of 1.
    WidgetHandle level = t->create_slider(h, 0, 10, 5, 1);
    t->set_value_callback(h, level, on_level, nullptr);
    t->add_child(h, body, level);

    WidgetHandle name = t->create_text_input(h, "Name");
    t->set_text_callback(h, name, on_name, nullptr);
    t->add_child(h, body, name);

    WidgetHandle colours = t->create_dropdown(h);
    const char* items[] = {"red", "green", "blue"};
    t->set_items(h, colours, items, 3);
    // The dropdown starts on the colour last picked, not always on red.
    t->set_selected_index(h, colours, p.colour);
    t->set_select_callback(h, colours, on_colour, nullptr);
    t->add_child(h, body, colours);

    p.list = t->create_list(h);
    t->set_list_style(h, p.list, 1);
    // Every row has flags 1; only beta carries meta and badge text.
    const ListRow rows[] = {
        {"alpha", "first row", nullptr, nullptr, 0, 1, 0, 0},
        {"beta", "second row", "meta", "NEW", 0, 1, 0, 0},
        {"gamma", "third row", nullptr, nullptr, 0, 1, 0, 0},
    };
    t->set_list_rows(h, p.list, rows, 3);
    // Row 0 starts selected, so moving down selects row 1.
    t->set_list_selection(h, p.list, 0);
    t->set_select_callback(h, p.list, on_row_selected, nullptr);
    t->set_activate_callback(h, p.list, on_row_activated, nullptr);
    t->add_child(h, body, p.list);

    p.canvas = t->create_canvas(h, 64, 48);
    t->set_draw_callback(h, p.canvas, draw_canvas, nullptr);
    t->add_child(h, body, p.canvas);

    p.footer = t->create_label(h, "ready", 3);
    // The header is 32 high and the footer 24, around the body column.
    WidgetHandle root = t->create_header_footer_layout(h, header, 32, body, p.footer, 24);
    t->set_panel_root(h, p.panel, root);
    t->set_panel_drop_handler(h, p.panel, on_drop, nullptr);
    t->set_panel_key_handler(h, p.panel, on_key, nullptr);
    t->set_panel_focus_handler(h, p.panel, on_focus, nullptr);
    t->set_panel_context_reset_handler(h, p.panel, on_context_reset, nullptr);
    t->end_panel_update(h, p.panel);
    log("panel opened");
    return 0;
}

// Zeroes the handles so show_status and on_drop skip their updates and open_panel builds afresh.
void forget_panel() {
    g_probe->panel = -1;
    g_probe->status = g_probe->canvas = g_probe->list = g_probe->footer = 0;
}

// ---- commands ----

void cmd_open_panel(KelvaneHost*, void*) {
    open_panel();
}

void cmd_close_panel(KelvaneHost* h, void*) {
    // There is nothing to close without a panel.
    if (g_probe->panel < 0) return;
    g_probe->t->destroy_panel(h, g_probe->panel);
    // Forgotten right away, so probe_on_frame doesn't later report this as a user closure.
    forget_panel();
}

void cmd_write_config(KelvaneHost* h, void*) {
    std::string text = "{\"greeting\":\"hello\",\"pings\":" + std::to_string(g_probe->pings) + "}";
    // Replaces the whole configuration, dropping keys such as level.
    g_probe->t->set_plugin_config(h, text.c_str(), kConfigReplace);
}

void cmd_store_secret(KelvaneHost* h, void*) {
    const KelvaneHostTable* t = g_probe->t;
    std::string ns = std::string("plugin/") + kName;
    std::string secret = std::string("s3cret-") + kName;
    // A write counts only when vault_set returns 1; otherwise the read is skipped.
    if (t->vault_set(h, ns.c_str(), "token", secret.c_str()) != 1) {
        const char* e = t->vault_last_error(h);
        log(std::string("vault write failed: ") + (e ? e : "?"));
        return;
    }
    char* value = nullptr;
    int32_t r = t->vault_get(h, ns.c_str(), "token", &value);
    // The secret itself is never logged: only whether it came back intact.
    log(r == 1 && value && secret == value ? "vault round trip ok" : "vault round trip failed");
    // The value read is released through the host, which made it.
    if (value) t->vault_free(h, value);
}

void cmd_log_from_threads(KelvaneHost* h, void*) {
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n) {
        // Each thread logs 50 numbered lines through the host while the others run.
        threads.emplace_back([h, n] {
            for (int i = 0; i < 50; ++i) {
                std::string line = "thread " + std::to_string(n) + " line " + std::to_string(i);
                g_probe->t->log_info(h, kName, line.c_str());
            }
        });
    }
    // The threads are joined before returning, so every line is logged when the command completes.
    for (std::thread& th : threads) th.join();
}

// Lines far longer than the host's log keeps, and more of them than it keeps
// in bytes: 100 of 100,000 bytes, each starting with its number ("#7 xxx...").
void cmd_log_large(KelvaneHost* h, void*) {
    for (int i = 1; i <= 100; ++i) {
        std::string line(100000, 'x');
        const std::string number = "#" + std::to_string(i) + " ";
        line.replace(0, number.size(), number);
        g_probe->t->log_info(h, kName, line.c_str());
    }
}

void on_dialog_save(void*) {
    Probe& p = *g_probe;
    char buf[64] = {};
    // The zeroed buffer leaves an empty string if the host writes nothing.
    p.t->get_text(p.host, p.dialog_input, buf, sizeof buf);
    log(std::string("dialog saved: ") + buf);
}

void cmd_open_dialog(KelvaneHost* h, void*) {
    Probe& p = *g_probe;
    const KelvaneHostTable* t = p.t;
    // At most one dialog is open at a time. A closed one is replaced by a fresh dialog, and its
    // index is overwritten.
    if (p.dialog >= 0 && t->is_dialog_open(h, p.dialog)) return;
    // 320 by 120 with flags 0, as the tests' dump shows.
    p.dialog = t->create_dialog(h, "Probe Settings", 320, 120, 0);
    if (p.dialog < 0) return;
    t->clear_dialog(h, p.dialog);
    WidgetHandle col = t->create_column(h, 10);
    t->add_child(h, col, t->create_label(h, "Say something", 3));
    p.dialog_input = t->create_text_input(h, "Words...");
    t->add_child(h, col, p.dialog_input);
    WidgetHandle save = t->create_button(h, "Save", 0);
    t->set_click_callback(h, save, on_dialog_save, nullptr);
    t->add_child(h, col, save);
    t->set_dialog_root(h, p.dialog, col);
    t->show_dialog(h, p.dialog);
}

void cmd_notify(KelvaneHost* h, void*) {
    // Title, message, level and a duration of 3; the notification test reads all but the message.
    g_probe->t->show_notification(h, "Probe", "Hello", "info", 3, 0);
}

void cmd_open_url(KelvaneHost* h, void*) {
    g_probe->t->open_url(h, "https://example.invalid/probe");
}

// Half a second of 440 Hz on the left and 660 Hz on the right, then play.
void cmd_tone(KelvaneHost* h, void*) {
    Probe& p = *g_probe;
    // Runs only when the host provides audio streams and none has been made yet, so there is one
    // tone per load.
    if (!p.t->audio_stream_create || p.stream) return;
    p.stream = p.t->audio_stream_create(h, 1);
    // 48,000 floats interleave left and right, which makes 24,000 frames. With t = i / 48000 they
    // span half a second at 48,000 frames a second.
    std::vector<float> samples(48000);
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        double t = static_cast<double>(i) / 48000.0;
        samples[2 * i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * t));
        samples[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * M_PI * 660 * t));
    }
    int32_t taken = p.t->audio_stream_write(h, p.stream, samples.data(), static_cast<int32_t>(samples.size()));
    // The host reports how many samples it took, and that count is logged.
    log("tone: " + std::to_string(taken) + " samples taken");
    p.t->audio_stream_start(h, p.stream);
}

// ---- descriptor ----

int32_t probe_init(KelvaneHost* host) {
    // A fresh state for this copy; the host and its function table are kept for every later call.
    g_probe = new Probe();
    g_probe->host = host;
    g_probe->t = host->table;
    // Static, so it is built on the first init of this library; the command specs point into these
    // strings.
    static const std::string ids[] = {cmd_id("open_panel"),   cmd_id("close_panel"),      cmd_id("write_config"),
                                      cmd_id("store_secret"), cmd_id("log_from_threads"), cmd_id("open_dialog"),
                                      cmd_id("notify"),       cmd_id("open_url"),         cmd_id("tone"),
                                      cmd_id("log_large")};
    // Only open_panel has a key chord, this copy's own.
    const CommandSpec commands[] = {
        {ids[0].c_str(), "Open the probe panel", cmd_open_panel, nullptr, kelvane::devhost::probe::kChord},
        {ids[1].c_str(), "Close the probe panel", cmd_close_panel, nullptr, nullptr},
        {ids[2].c_str(), "Write the probe's configuration", cmd_write_config, nullptr, nullptr},
        {ids[3].c_str(), "Store and read back a secret", cmd_store_secret, nullptr, nullptr},
        {ids[4].c_str(), "Log from four threads", cmd_log_from_threads, nullptr, nullptr},
        {ids[5].c_str(), "Open the settings dialog", cmd_open_dialog, nullptr, nullptr},
        {ids[6].c_str(), "Show a notification", cmd_notify, nullptr, nullptr},
        {ids[7].c_str(), "Open an address", cmd_open_url, nullptr, nullptr},
        {ids[8].c_str(), "Play half a second of two tones", cmd_tone, nullptr, nullptr},
        {ids[9].c_str(), "Log 100 lines of 100,000 bytes", cmd_log_large, nullptr, nullptr},
    };
    (void)kelvane::register_commands(host, commands);  // the tests look for the commands themselves
    // g_probe is the subscription's key, both here and in probe_shutdown's unsubscribe.
    host->table->subscribe_event(host, "theme.changed", on_theme, g_probe);
    // Read last, so a test can check that a failed init leaves nothing behind.
    const char* config = host->table->get_plugin_config(host, kName);
    log(std::string("config: ") + (config ? config : "(none)"));
    if (config) {
        // Parsing without exceptions: bad text yields a discarded value that fails is_object, so
        // it is ignored.
        nlohmann::json j = nlohmann::json::parse(config, nullptr, false);
        // A warning at start, as a plug-in gives whose shader would not build.
        if (j.is_object() && j.contains("warn_at_start") && j["warn_at_start"].is_string()) {
            g_probe->t->log_warn(host, kName, j["warn_at_start"].get<std::string>().c_str());
        }
        // fail_init true frees the state and returns -1. With g_probe null, shutdown, frame, save,
        // load and create_panel all return early.
        if (j.is_object() && j.contains("fail_init") && j["fail_init"].is_boolean() && j["fail_init"].get<bool>()) {
            delete g_probe;
            g_probe = nullptr;
            return -1;
        }
    }
    return 0;
}

// Undoes init in order: event, dialog, panel, audio stream, then GL objects. The log line comes
// before the delete because log reads g_probe.
void probe_shutdown(KelvaneHost* host) {
    if (!g_probe) return;
    const KelvaneHostTable* t = host->table;
    t->unsubscribe_event(host, "theme.changed", g_probe);
    if (g_probe->dialog >= 0) t->destroy_dialog(host, g_probe->dialog);
    if (g_probe->panel >= 0) t->destroy_panel(host, g_probe->panel);
    if (g_probe->stream) t->audio_stream_destroy(host, g_probe->stream);
    delete_gl_objects();
    log("shut down");
    delete g_probe;
    g_probe = nullptr;
}

// Each frame checks whether the panel was closed without the plug-in's knowledge. If so, it logs
// that once and forgets the handles.
void probe_on_frame(KelvaneHost* host, double) {
    if (!g_probe) return;
    Probe& p = *g_probe;
    if (p.panel >= 0 && !host->table->is_panel_open(host, p.panel)) {
        log("panel closed by the user");
        forget_panel();
    }
}

PluginInfo* probe_get_info(PluginInfo* info) {
    // Reports the API version the plug-in was built against.
    info->api_version = kPluginApiVersion;
    info->name = kName;
    info->version = "1.0.0";
    info->description = "devhost test plug-in";
    info->author = "kelvane";
    return info;
}

// Returns text owned by the state, valid until the next save or shutdown. For example, pane 1 with
// no pings gives {"pane":1,"pings":0}.
const char* probe_save_state(KelvaneHost*, int32_t pane) {
    if (!g_probe) return nullptr;
    nlohmann::json j = {{"pane", pane}, {"pings", g_probe->pings}};
    // Compact output; invalid UTF-8 is replaced instead of throwing.
    g_probe->state_text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return g_probe->state_text.c_str();
}

void probe_load_state(KelvaneHost*, int32_t, const char* text) {
    if (!g_probe || !text) return;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    // Only an integer pings value is taken; other keys, including pane, are ignored.
    if (j.is_object() && j.contains("pings") && j["pings"].is_number_integer()) {
        g_probe->pings = j["pings"].get<int>();
        log("state loaded: pings " + std::to_string(g_probe->pings));
        show_status();
    } else {
        // What it was handed, whole, so a test can tell it arrived as given.
        g_probe->t->log_warn(g_probe->host, kName, (std::string("state not taken: ") + text).c_str());
    }
}

int32_t probe_create_panel(KelvaneHost*) {
    // Returns -1 when init failed or never ran, otherwise open_panel's result.
    return g_probe ? open_panel() : -1;
}

// Positional: each function fills the descriptor field in its place.
const PluginDescriptor kDescriptor = {probe_init,       probe_shutdown,   probe_on_frame,    probe_get_info,
                                      probe_save_state, probe_load_state, probe_create_panel};

}  // namespace

KELVANE_PLUGIN_EXPORT const PluginDescriptor* kelvane_plugin_init() {
    // Returns a static descriptor, valid for as long as the library stays loaded.
    return &kDescriptor;
}
