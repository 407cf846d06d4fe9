#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devhost/services/handle_table.h"
#include "devhost/services/pane_effect_program.h"
#include "devhost/services/pane_effect_renderer.h"
#include "devhost/services/pane_image.h"
#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class ServiceContext;
class Plugin;

// Layers of a pane, as the plug-ins name them.
constexpr int32_t kCompositeLayer = -1;
constexpr int32_t kBackgroundLayer = 0;
constexpr int32_t kContentLayer = 1;
constexpr int32_t kCursorLayer = 2;
constexpr int32_t kScrollbarLayer = 3;
constexpr int kPaneLayers = 4;

// "background", "content", "cursor", "scrollbar", "composite"; null for others.
const char* layer_word(int32_t layer);

// Limits of what create_effect accepts.
constexpr int32_t kMaxEffectPasses = 8;
constexpr float kMaxPassScale = 4.0f;

struct PaneSetup {
    int width = 320;
    int height = 200;
    float cell_width = 8.0f;
    float cell_height = 16.0f;
};

// A terminal pane the tests (or the program) add: its size, its cell size and
// one RGBA picture per layer, all of the pane's size.
struct TerminalPane {
    int32_t id = 0;
    int width = 0, height = 0;
    float cell_width = 0, cell_height = 0;
    bool open = true;                                        // false once closed; its id stays known
    std::array<std::vector<uint8_t>, kPaneLayers> pictures;  // rows top first; empty is transparent
    // The pictures as textures; remade when the picture changes or the context is replaced.
    std::array<GpuTexture, kPaneLayers> textures;
    std::array<bool, kPaneLayers> texture_stale{true, true, true, true};
};

// One effect on one layer of one pane, with its previous output (u_prev_frame).
struct EffectAttachment {
    int32_t pane = 0;
    int32_t layer = 0;
    uint64_t order = 0;     // effects on the same layer run in the order they were attached
    GpuTexture prev_frame;  // none until the first render
    uint64_t renders = 0;
};

struct EffectPass {
    std::string source;
    float scale = 1.0f;  // of the layer's size
    CompiledPass compiled;
};

// An effect a plug-in created: its passes, its tunable floats with their
// values, the error of its last failed update, where it is attached and the
// sizes of the targets its last render used.
struct HostEffect {
    uint32_t id = 0;
    Plugin* owner = nullptr;
    std::string name;
    std::vector<EffectPass> passes;
    std::vector<EffectTunable> tunables;  // source order, first pass first
    std::optional<std::string> update_error;
    std::vector<EffectAttachment> attachments;
    std::vector<std::array<int, 2>> last_targets;  // per pass, width and height

    const EffectTunable* tunable(const std::string& name) const;
    const EffectAttachment* attachment(int32_t pane, int32_t layer) const;
};

struct RenderOptions {
    TargetFormat format = TargetFormat::rgba8;
    bool read_back = true;  // false: the pixels stay on the GPU (benchmarks)
};

// Pane effects: the terminal's panes as far as the plug-ins' post-processing
// sees them, and the effects the plug-ins create, attach and tune. Effects are
// real GLSL compiled in the host's context; a render of a layer runs the
// effects attached to it in attach order, pass by pass, into targets of the
// layer's size times each pass's scale, and a render of the composite blends
// the four processed layers, then runs the composite's effects.
//
// Pane ids come from the same counter as the panels' panes, so a plug-in can
// tell them apart from nothing but the id. Effects of a plug-in that it never
// destroyed are a fault when it is done with the host.
class PaneEffects : public Service {
public:
    // ---- terminal panes ----
    // A new open pane, every layer transparent; the first pane takes the focus
    // when nothing has it. 0 when the size or cell size is not positive.
    int32_t add_pane(const PaneSetup& setup = {});
    // `rgba` must hold width*height*4 bytes, rows top first.
    bool set_picture(int32_t pane, int32_t layer, std::vector<uint8_t> rgba, std::string* error = nullptr);
    bool fill_layer(int32_t pane, int32_t layer, std::array<uint8_t, 4> rgba);
    // Gives the pane the keyboard focus, taking it from every panel.
    bool focus_pane(int32_t pane);
    // Closes the pane as the user does; its attachments go with it.
    bool close_pane(int32_t pane);
    TerminalPane* pane(int32_t id);
    const TerminalPane* pane(int32_t id) const;
    std::vector<const TerminalPane*> panes() const;

    // ---- what the effects see ----
    // u_time: the host clock unless set here.
    void set_time(std::optional<double> seconds) { fixed_time_ = seconds; }
    double time() const;
    // create_effect fails (as a compile error would) for these names, or for all.
    void refuse_creation_of(const std::string& name) { refused_.insert(name); }
    void refuse_all_creation(bool refuse) { refuse_all_ = refuse; }
    void allow_all_creation() {
        refused_.clear();
        refuse_all_ = false;
    }

    // ---- effects ----
    HostEffect* effect(uint32_t id) { return effects_.find(id); }
    const HostEffect* effect(uint32_t id) const { return effects_.find(id); }
    // The first live effect of that name (in id order).
    HostEffect* effect_named(const std::string& name);
    std::vector<const HostEffect*> effects() const { return effects_.records(); }
    HandleTable<HostEffect, uint32_t>& table() { return effects_; }

    // ---- rendering (needs the GL context) ----
    // One layer (0 to 3) after its effects, or the composited pane (-1) after
    // the composite's effects. Each render is a frame for u_prev_frame.
    std::optional<PaneImage> render(int32_t pane, int32_t layer, const RenderOptions& options = {},
                                    std::string* error = nullptr);
    // Waits until the GPU finished what render started (benchmarks).
    void finish_gpu();

    // ---- what the operations do; each returns an error text for a fault, empty when fine ----
    // 0 and the reason in `compile_error` when a pass does not compile or creation is refused.
    uint32_t create(Plugin& owner, const std::string& name, const std::vector<std::string>& sources,
                    const std::vector<float>& scales, std::string* compile_error);
    void destroy(uint32_t id);
    // False with the driver's log kept as the effect's update error when the source does not compile.
    bool update_source(HostEffect& effect, int32_t pass, const std::string& source);
    std::string attach(HostEffect& effect, int32_t pane, int32_t layer);
    std::string detach(HostEffect& effect, int32_t pane, int32_t layer);
    std::string set_param(HostEffect& effect, const std::string& name, float value);
    // `[{"name":"u_x","type":"float","value":0.5}]`, tunables in source order, no blanks.
    static std::string params_json(const HostEffect& effect);
    // Whether a pane id names a pane the host knows: "" when open; otherwise why not.
    std::string check_pane(int32_t pane, bool* closed) const;

    // Texts handed back to a plug-in, valid until its next call of the same operation.
    std::string& creation_error(const Plugin* plugin) { return creation_errors_[plugin]; }
    bool has_creation_error(const Plugin* plugin) const { return creation_errors_.count(plugin) != 0; }
    std::string& returned_text(const Plugin* plugin, const char* op) { return returned_[{plugin, op}]; }

    // ---- Service ----
    const char* name() const override { return "pane effects"; }
    void start(ServiceContext& context) override { context_ = &context; }
    void forget(Plugin& plugin) override;
    size_t count_owned_by(const Plugin* owner) const override { return effects_.count_owned_by(owner); }
    void context_reset() override;
    std::vector<std::string> dump() const override;

private:
    bool gl_ready(std::string* error);
    bool ensure_compiled(HostEffect& effect, std::string* error);
    void release_gl(HostEffect& effect);
    void release_attachment(EffectAttachment& a);
    std::vector<EffectTunable> collect_tunables(const HostEffect& effect, const std::vector<EffectTunable>& keep) const;
    // Renders a layer after its effects into a pool target the caller releases.
    GpuTexture process_layer(TerminalPane& pane, int32_t layer, TargetFormat format);
    GpuTexture run_effects(TerminalPane& pane, int32_t layer, GpuTexture input, TargetFormat format);
    GpuTexture run_effect(HostEffect& effect, EffectAttachment& at, const TerminalPane& pane, GpuTexture input,
                          TargetFormat format);
    const GpuTexture& layer_texture(TerminalPane& pane, int32_t layer);

    ServiceContext* context_ = nullptr;
    HandleTable<HostEffect, uint32_t> effects_;
    std::map<int32_t, TerminalPane> panes_;
    EffectRenderer renderer_;
    std::optional<double> fixed_time_;
    std::set<std::string> refused_;
    bool refuse_all_ = false;
    uint64_t next_order_ = 1;
    std::map<const Plugin*, std::string> creation_errors_;
    std::map<std::pair<const Plugin*, std::string>, std::string> returned_;
};

}  // namespace kelvane::devhost
