/*
 * Keeps the host's terminal panes and the effects plug-ins create, and renders a pane's layers
 * through the effects attached to them. A pane holds one picture and one texture per layer,
 * re-uploaded when a new picture marks it stale; an effect holds compiled passes, tunables
 * collected from its float uniforms, and attachments to pane layers, each with its own
 * previous-frame texture. render makes the context current, opens a HostRenderScope, recompiles
 * programs a context reset cleared, then runs one layer's chain, or blends the four processed
 * layers and runs the composite chain over the result.
 */
#include "devhost/services/pane_effects.h"

#include <glad/gl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "devhost/base/gl_context.h"
#include "devhost/base/host_clock.h"
#include "devhost/base/plugin.h"
#include "devhost/services/panel_registry.h"
#include "devhost/services/service_context.h"
#include "plugin_support/param_annotations.h"

namespace kelvane::devhost {
namespace {

// ASCII letters, digits and underscore: the characters of a GLSL identifier.
bool is_identifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where the name first stands as a whole word in the source (its declaration, as a rule).
size_t first_word_at(const std::string& source, const std::string& name) {
    // A hit counts only when neither neighbour is an identifier character, so u_gain is not found
    // inside u_gain2; npos, for a name never standing alone, sorts after every found position.
    size_t at = 0;
    while ((at = source.find(name, at)) != std::string::npos) {
        bool before = at == 0 || !is_identifier(source[at - 1]);
        size_t end = at + name.size();
        bool after = end >= source.size() || !is_identifier(source[end]);
        if (before && after) return at;
        at = end;
    }
    return std::string::npos;
}

// Rounds to nearest and never gives less than 1: width 101 at scale 0.5 gives lround(50.5) = 51,
// and width 1 at 0.25 gives 1, not 0.
int scaled(int size, float scale) {
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(size) * static_cast<double>(scale))));
}

std::string layer_text(int32_t layer) {
    const char* word = layer_word(layer);
    return word ? word : "layer " + std::to_string(layer);
}

std::string check_layer(int32_t layer) {
    // Layers from kCompositeLayer up to kPaneLayers - 1 pass; an empty string means accepted.
    if (layer >= kCompositeLayer && layer < kPaneLayers) return {};
    return "layer " + std::to_string(layer) + " is outside -1..3";
}

}  // namespace

const char* layer_word(int32_t layer) {
    switch (layer) {
        case kCompositeLayer:
            return "composite";
        case kBackgroundLayer:
            return "background";
        case kContentLayer:
            return "content";
        case kCursorLayer:
            return "cursor";
        case kScrollbarLayer:
            return "scrollbar";
        default:
            return nullptr;
    }
}

const EffectTunable* HostEffect::tunable(const std::string& n) const {
    for (const EffectTunable& t : tunables) {
        if (t.name == n) return &t;
    }
    return nullptr;
}

const EffectAttachment* HostEffect::attachment(int32_t pane, int32_t layer) const {
    for (const EffectAttachment& a : attachments) {
        if (a.pane == pane && a.layer == layer) return &a;
    }
    return nullptr;
}

// ---- terminal panes ----

int32_t PaneEffects::add_pane(const PaneSetup& setup) {
    // Written as !(x > 0) so a NaN cell size is refused too; 0 is the failure result.
    if (setup.width <= 0 || setup.height <= 0 || setup.width > 8192 || setup.height > 8192 ||
        !(setup.cell_width > 0.0f) || !(setup.cell_height > 0.0f)) {
        return 0;
    }
    int32_t id = context_->panels().next_pane();
    TerminalPane& p = panes_[id];
    p.id = id;
    p.width = setup.width;
    p.height = setup.height;
    p.cell_width = setup.cell_width;
    p.cell_height = setup.cell_height;
    PanelRegistry& panels = context_->panels();
    const Panel* focused = panels.panel(panels.focused_panel);
    // The new pane takes terminal focus only when no open panel is focused and no terminal pane is
    // focused yet.
    if (!(focused && focused->open) && panels.focused_terminal_pane == 0) panels.focused_terminal_pane = id;
    return id;
}

TerminalPane* PaneEffects::pane(int32_t id) {
    auto it = panes_.find(id);
    return it == panes_.end() ? nullptr : &it->second;
}

const TerminalPane* PaneEffects::pane(int32_t id) const {
    auto it = panes_.find(id);
    return it == panes_.end() ? nullptr : &it->second;
}

std::vector<const TerminalPane*> PaneEffects::panes() const {
    std::vector<const TerminalPane*> out;
    for (const auto& [id, p] : panes_) out.push_back(&p);
    return out;
}

bool PaneEffects::set_picture(int32_t id, int32_t layer, std::vector<uint8_t> rgba, std::string* error) {
    TerminalPane* p = pane(id);
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (!p || !p->open) return fail("no open terminal pane " + std::to_string(id));
    if (layer < 0 || layer >= kPaneLayers)
        return fail("layer " + std::to_string(layer) + " is not a picture layer (0..3)");
    // The picture must be exactly width*height*4 bytes: an 80x24 pane needs 7680.
    size_t want = static_cast<size_t>(p->width) * static_cast<size_t>(p->height) * 4;
    if (rgba.size() != want) {
        return fail("the picture has " + std::to_string(rgba.size()) + " bytes, the pane needs " +
                    std::to_string(want));
    }
    auto at = static_cast<size_t>(layer);
    p->pictures[at] = std::move(rgba);
    // Only marks the texture stale; layer_texture uploads at the next render, so several pictures
    // set between renders cost one upload.
    p->texture_stale[at] = true;
    return true;
}

// Builds a one-colour whole-pane picture and stores it through set_picture, so the same layer
// check applies; no error string is passed.
bool PaneEffects::fill_layer(int32_t id, int32_t layer, std::array<uint8_t, 4> rgba) {
    const TerminalPane* p = pane(id);
    if (!p) return false;
    std::vector<uint8_t> pixels(static_cast<size_t>(p->width) * static_cast<size_t>(p->height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        std::copy(rgba.begin(), rgba.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i));
    return set_picture(id, layer, std::move(pixels));
}

bool PaneEffects::focus_pane(int32_t id) {
    if (TerminalPane* p = pane(id)) {
        if (!p->open) return false;
        // Terminal focus clears panel focus first; ids that are not terminal panes are looked up
        // among panels showing that pane.
        context_->set_focused_panel(-1);
        context_->panels().focused_terminal_pane = id;
        return true;
    }
    for (const Panel* panel : context_->panels().panels()) {
        if (panel->pane == id && panel->open) {
            context_->set_focused_panel(panel->id);
            return true;
        }
    }
    return false;
}

bool PaneEffects::close_pane(int32_t id) {
    TerminalPane* p = pane(id);
    if (!p || !p->open) return false;
    p->open = false;
    if (context_->panels().focused_terminal_pane == id) context_->panels().focused_terminal_pane = 0;
    GlContext* gl = context_->gl_if_made();
    // GL objects are freed only when a context exists and can be made current; either way
    // attachments to the pane are removed and its textures reset.
    bool current = gl && gl->make_current();
    for (HostEffect* e : effects_.records()) {
        for (EffectAttachment& a : e->attachments) {
            if (a.pane == id && current) release_attachment(a);
        }
        std::erase_if(e->attachments, [&](const EffectAttachment& a) { return a.pane == id; });
    }
    for (GpuTexture& t : p->textures) {
        if (current) renderer_.destroy(t);
        t = GpuTexture{};
    }
    p->pictures = {};
    return true;
}

std::string PaneEffects::check_pane(int32_t id, bool* closed) const {
    // Terminal panes first, then panels showing the pane; closed is set only for a known pane no
    // longer open, which lets detach tell closed from unknown.
    if (closed) *closed = false;
    if (const TerminalPane* p = pane(id)) {
        if (p->open) return {};
        if (closed) *closed = true;
        return "pane " + std::to_string(id) + " was closed";
    }
    for (const Panel* panel : context_->panels().panels()) {
        if (panel->pane != id) continue;
        if (panel->open) return {};
        if (closed) *closed = true;
        return "pane " + std::to_string(id) + " was closed";
    }
    return "unknown pane " + std::to_string(id);
}

double PaneEffects::time() const {
    // A fixed time, when set, replaces the clock so renders repeat exactly.
    return fixed_time_ ? *fixed_time_ : context_->clock().now();
}

HostEffect* PaneEffects::effect_named(const std::string& n) {
    for (HostEffect* e : effects_.records()) {
        if (e->name == n) return e;
    }
    return nullptr;
}

// ---- GL upkeep ----

bool PaneEffects::gl_ready(std::string* error) {
    // Uses gl(), unlike close_pane and finish_gpu, which use gl_if_made(); a null result reports
    // the context's own error text.
    GlContext* gl = context_->gl();
    if (!gl) {
        if (error) *error = "no GL context: " + context_->gl_error();
        return false;
    }
    if (!gl->make_current()) {
        if (error) *error = "cannot make the GL context current";
        return false;
    }
    return true;
}

bool PaneEffects::ensure_compiled(HostEffect& e, std::string* error) {
    for (size_t i = 0; i < e.passes.size(); ++i) {
        EffectPass& pass = e.passes[i];
        // Passes still holding a program are skipped, so after context_reset only cleared ones are
        // rebuilt; the first failure stops and leaves earlier passes compiled.
        if (pass.compiled.program) continue;
        std::string log;
        auto compiled = compile_effect_pass(pass.source, &log);
        if (!compiled) {
            if (error) *error = "effect " + std::to_string(e.id) + " pass " + std::to_string(i) + ": " + log;
            return false;
        }
        pass.compiled = std::move(*compiled);
    }
    return true;
}

void PaneEffects::release_attachment(EffectAttachment& a) {
    // The previous frame is the only GL object an attachment owns; its pass targets come from the
    // pool.
    renderer_.destroy(a.prev_frame);
}

void PaneEffects::release_gl(HostEffect& e) {
    for (EffectPass& p : e.passes) delete_effect_pass(p.compiled);
    for (EffectAttachment& a : e.attachments) release_attachment(a);
}

std::vector<EffectTunable> PaneEffects::collect_tunables(const HostEffect& e,
                                                         const std::vector<EffectTunable>& keep) const {
    std::vector<EffectTunable> out;
    for (const EffectPass& pass : e.passes) {
        // Annotations come from the source text, floats from the linked program, so a float the
        // compiler removed gets no tunable.
        std::vector<ParamAnnotation> notes = parse_param_annotations(pass.source);
        std::vector<const PassUniform*> floats;
        for (const PassUniform& u : pass.compiled.uniforms) {
            // u_time is set by the renderer on every pass, so it is never tunable.
            if (u.type == GL_FLOAT && u.name != "u_time") floats.push_back(&u);
        }
        // Orders floats by where their name first stands as a word in the source, usually the
        // declaration; names never found sort last.
        std::stable_sort(floats.begin(), floats.end(), [&](const PassUniform* a, const PassUniform* b) {
            return first_word_at(pass.source, a->name) < first_word_at(pass.source, b->name);
        });
        for (const PassUniform* u : floats) {
            auto same = [&](const EffectTunable& t) { return t.name == u->name; };
            // A float name shared by several passes yields one tunable, from the earliest pass,
            // and its value then reaches every pass with that float.
            if (std::any_of(out.begin(), out.end(), same)) continue;
            EffectTunable t{u->name, u->initial};
            // A later annotation of the same name wins, as it does for the sliders.
            for (const ParamAnnotation& a : notes) {
                if (a.name == u->name && a.default_value) t.value = *a.default_value;
            }
            // Precedence: kept value, then annotation default, then linked initial value; initial
            // 0, default 0.5 and kept 0.8 give 0.8.
            if (auto kept = std::find_if(keep.begin(), keep.end(), same); kept != keep.end()) t.value = kept->value;
            out.push_back(std::move(t));
        }
    }
    return out;
}

// ---- operations ----

uint32_t PaneEffects::create(Plugin& owner, const std::string& effect_name, const std::vector<std::string>& sources,
                             const std::vector<float>& scales, std::string* compile_error) {
    // Refusals set by the test host fail before touching GL; compile_error is written without a
    // null check, so callers must pass one.
    if (refuse_all_ || refused_.count(effect_name)) {
        *compile_error = "creation of \"" + effect_name + "\" refused by the test host";
        return 0;
    }
    if (!gl_ready(compile_error)) return 0;
    // Every pass compiles before any effect is recorded, and scales is indexed alongside sources,
    // so it needs at least as many entries.
    std::vector<EffectPass> passes(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        std::string log;
        auto compiled = compile_effect_pass(sources[i], &log);
        if (!compiled) {
            // Passes not yet reached still hold program 0, which delete_effect_pass skips; a
            // single-pass effect reports the driver log alone, others prefix the failing pass
            // index.
            for (EffectPass& done : passes) delete_effect_pass(done.compiled);
            *compile_error = sources.size() > 1 ? "pass " + std::to_string(i) + ": " + log : log;
            return 0;
        }
        passes[i].source = sources[i];
        passes[i].scale = scales[i];
        passes[i].compiled = std::move(*compiled);
    }
    HostEffect& e = effects_.add(&owner);
    e.name = effect_name;
    e.passes = std::move(passes);
    // Tunables start from annotation defaults or linked initial values, with nothing kept.
    e.tunables = collect_tunables(e, {});
    return e.id;
}

void PaneEffects::destroy(uint32_t id) {
    HostEffect* e = effects_.find(id);
    if (!e) return;
    // Without a usable context the record is removed anyway and its GL objects are left.
    if (gl_ready(nullptr)) release_gl(*e);
    effects_.remove(id);
}

bool PaneEffects::update_source(HostEffect& e, int32_t pass, const std::string& source) {
    std::string error;
    // The other passes are compiled first so collecting tunables below sees every pass's uniforms;
    // `pass` is used as an index unchecked.
    if (!gl_ready(&error) || !ensure_compiled(e, &error)) {
        e.update_error = error;
        return false;
    }
    std::string log;
    auto compiled = compile_effect_pass(source, &log);
    if (!compiled) {
        e.update_error = log;
        return false;
    }
    EffectPass& p = e.passes[static_cast<size_t>(pass)];
    // The old program is replaced only after the new source compiled, so a bad edit leaves the
    // effect drawing with its previous program.
    delete_effect_pass(p.compiled);
    p.compiled = std::move(*compiled);
    p.source = source;
    // Passing the current tunables keeps values already set for names that survive; new names take
    // their defaults.
    e.tunables = collect_tunables(e, e.tunables);
    return true;
}

std::string PaneEffects::attach(HostEffect& e, int32_t pane_id, int32_t layer) {
    if (std::string bad = check_layer(layer); !bad.empty()) return bad;
    if (std::string bad = check_pane(pane_id, nullptr); !bad.empty()) return bad;
    if (e.attachment(pane_id, layer)) {
        return "effect " + std::to_string(e.id) + " is attached to pane " + std::to_string(pane_id) + " " +
               layer_text(layer) + " already";
    }
    EffectAttachment a;
    a.pane = pane_id;
    a.layer = layer;
    // order counts across all effects, so effects on one layer run in attach order whatever their
    // ids.
    a.order = next_order_++;
    e.attachments.push_back(a);
    return {};
}

std::string PaneEffects::detach(HostEffect& e, int32_t pane_id, int32_t layer) {
    if (std::string bad = check_layer(layer); !bad.empty()) return bad;
    bool closed = false;
    std::string bad = check_pane(pane_id, &closed);
    // A pane the user closed took its attachments with it; a plug-in may not have noticed.
    if (closed) return {};
    if (!bad.empty()) return bad;
    auto it = std::find_if(e.attachments.begin(), e.attachments.end(),
                           [&](const EffectAttachment& a) { return a.pane == pane_id && a.layer == layer; });
    if (it == e.attachments.end()) {
        return "effect " + std::to_string(e.id) + " is not attached to pane " + std::to_string(pane_id) + " " +
               layer_text(layer);
    }
    // GL is touched only when there is a previous frame to free.
    if (it->prev_frame && gl_ready(nullptr)) release_attachment(*it);
    e.attachments.erase(it);
    return {};
}

std::string PaneEffects::set_param(HostEffect& e, const std::string& param, float value) {
    auto it =
        std::find_if(e.tunables.begin(), e.tunables.end(), [&](const EffectTunable& t) { return t.name == param; });
    if (it == e.tunables.end()) return "effect " + std::to_string(e.id) + " has no tunable float \"" + param + "\"";
    // NaN and infinities are refused; any finite value is accepted.
    if (!std::isfinite(value)) return "value " + std::to_string(value) + " for " + param + " is not finite";
    it->value = value;
    return {};
}

std::string PaneEffects::params_json(const HostEffect& e) {
    std::string out = "[";
    for (const EffectTunable& t : e.tunables) {
        char number[32];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // float, so 0.5 becomes "0.5".
        auto [end, ec] = std::to_chars(number, number + sizeof number, t.value);
        if (ec != std::errc()) end = number;
        if (out.size() > 1) out += ',';
        // Tunable names are GLSL identifiers: nothing in them needs escaping.
        out += "{\"name\":\"" + t.name + "\",\"type\":\"float\",\"value\":" + std::string(number, end) + "}";
    }
    out += "]";
    return out;
}

// ---- rendering ----

const GpuTexture& PaneEffects::layer_texture(TerminalPane& p, int32_t layer) {
    auto at = static_cast<size_t>(layer);
    GpuTexture& t = p.textures[at];
    // Made on first use at pane size and owned by the pane, not pooled.
    if (!t) t = renderer_.make_texture(p.width, p.height, TargetFormat::rgba8);
    if (p.texture_stale[at]) {
        const std::vector<uint8_t>& picture = p.pictures[at];
        // A layer with no picture uploads transparent zeros, so it adds nothing when blended.
        if (picture.empty()) {
            std::vector<uint8_t> clear(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4, 0);
            renderer_.upload(t, clear.data());
        } else {
            renderer_.upload(t, picture.data());
        }
        p.texture_stale[at] = false;
    }
    return t;
}

GpuTexture PaneEffects::run_effect(HostEffect& e, EffectAttachment& at, const TerminalPane& p, GpuTexture input,
                                   TargetFormat format) {
    PassInputs in;
    // original stays the effect's input for every pass, while in.input advances to each previous
    // pass's target.
    in.original = input.id;
    in.prev_frame = at.prev_frame.id;
    in.time = static_cast<float>(time());
    in.cell_size = {p.cell_width, p.cell_height};
    in.tunables = &e.tunables;
    GpuTexture current = input;
    bool owned = false;
    e.last_targets.clear();
    for (const EffectPass& pass : e.passes) {
        GpuTexture target = renderer_.acquire(scaled(p.width, pass.scale), scaled(p.height, pass.scale), format);
        in.input = current.id;
        renderer_.run_pass(pass.compiled, target, in);
        // owned starts false, so the effect's own input is never released here; each intermediate
        // target returns to the pool once the next pass has read it.
        if (owned) renderer_.release(current);
        current = target;
        owned = true;
        e.last_targets.push_back({target.width, target.height});
    }
    // A final target at another scale is copied up to pane size, so every effect returns a
    // pane-sized texture: scale 0.5 on 800x600 draws at 400x300, then resamples to 800x600.
    if (current.width != p.width || current.height != p.height) {
        GpuTexture full = renderer_.acquire(p.width, p.height, format);
        renderer_.copy(current, full);
        renderer_.release(current);
        current = full;
    }
    // Remade whenever the format or pane size changed, then overwritten with this output for
    // u_prev_frame next time.
    if (!at.prev_frame || at.prev_frame.format != format || at.prev_frame.width != p.width ||
        at.prev_frame.height != p.height) {
        renderer_.destroy(at.prev_frame);
        at.prev_frame = renderer_.make_texture(p.width, p.height, format);
    }
    renderer_.copy(current, at.prev_frame);
    ++at.renders;
    return current;
}

GpuTexture PaneEffects::run_effects(TerminalPane& p, int32_t layer, GpuTexture input, TargetFormat format) {
    std::vector<std::pair<HostEffect*, EffectAttachment*>> chain;
    for (HostEffect* e : effects_.records()) {
        for (EffectAttachment& a : e->attachments) {
            // Gathers attachments to this pane and layer across all effects; the sort below puts
            // them in attach order.
            if (a.pane == p.id && a.layer == layer) chain.emplace_back(e, &a);
        }
    }
    std::sort(chain.begin(), chain.end(),
              [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
    GpuTexture current = input;
    for (auto& [e, a] : chain) {
        GpuTexture out = run_effect(*e, *a, p, current, format);
        // The input, starting copy included, goes back to the pool; the caller owns the last
        // output.
        renderer_.release(current);
        current = out;
    }
    return current;
}

GpuTexture PaneEffects::process_layer(TerminalPane& p, int32_t layer, TargetFormat format) {
    GpuTexture start = renderer_.acquire(p.width, p.height, format);
    // The pane's own texture is copied into a pooled target first, because the chain releases its
    // input to the pool.
    renderer_.copy(layer_texture(p, layer), start);
    return run_effects(p, layer, start, format);
}

std::optional<PaneImage> PaneEffects::render(int32_t pane_id, int32_t layer, const RenderOptions& options,
                                             std::string* error) {
    auto fail = [&](std::string why) -> std::optional<PaneImage> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    TerminalPane* p = pane(pane_id);
    if (!p || !p->open) return fail("no open terminal pane " + std::to_string(pane_id));
    if (std::string bad = check_layer(layer); !bad.empty()) return fail(bad);
    std::string why;
    if (!gl_ready(&why)) return fail(why);
    // Lives until render returns, so state comes back after the read-back and the error check.
    HostRenderScope scope;
    // Drains errors from earlier GL work so the check at the end reports only this render.
    renderer_.take_error();  // not ours to report
    for (HostEffect* e : effects_.records()) {
        bool used = std::any_of(e->attachments.begin(), e->attachments.end(),
                                [&](const EffectAttachment& a) { return a.pane == pane_id; });
        // Only effects attached somewhere on this pane are compiled, on any of its layers.
        if (used && !ensure_compiled(*e, &why)) return fail(why);
    }
    GpuTexture out;
    if (layer >= 0) {
        out = process_layer(*p, layer, options.format);
    } else {
        GpuTexture composite = renderer_.acquire(p->width, p->height, options.format);
        // Starts transparent; layers 0 to 3 are blended over it in turn, so a higher layer lies
        // above a lower one.
        renderer_.clear(composite);
        for (int32_t l = 0; l < kPaneLayers; ++l) {
            GpuTexture processed = process_layer(*p, l, options.format);
            renderer_.blend_over(processed, composite);
            renderer_.release(processed);
        }
        out = run_effects(*p, kCompositeLayer, composite, options.format);
    }
    PaneImage image;
    image.width = p->width;
    image.height = p->height;
    // Without read_back the image carries only its size.
    if (options.read_back) image.rgba = renderer_.read(out);
    renderer_.release(out);
    if (uint32_t gl_error = renderer_.take_error(); gl_error != 0) {
        char hex[16];
        // Four hex digits at least: an error of 5 prints as "0x0005".
        std::snprintf(hex, sizeof hex, "0x%04x", gl_error);
        return fail(std::string("GL error ") + hex + " while rendering pane " + std::to_string(pane_id));
    }
    return image;
}

void PaneEffects::finish_gpu() {
    GlContext* gl = context_->gl_if_made();
    // gl_if_made never creates a context just to wait; glFinish blocks until queued GL work
    // completes.
    if (gl && gl->make_current()) glFinish();
}

// ---- Service ----

void PaneEffects::forget(Plugin& plugin) {
    size_t left = effects_.count_owned_by(&plugin);
    if (left > 0) {
        // Effects still alive when their plug-in goes are reported as a fault and removed, their
        // GL objects freed only if the context can be made current.
        context_->fault(&plugin, "destroy_effect", std::to_string(left) + " effect(s) never destroyed");
        bool current = gl_ready(nullptr);
        effects_.remove_owned_by(&plugin, [&](HostEffect& e) {
            if (current) release_gl(e);
        });
    }
    creation_errors_.erase(&plugin);
    // Drops returned_ entries whose key pair starts with this plug-in.
    std::erase_if(returned_, [&](const auto& entry) { return entry.first.first == &plugin; });
}

void PaneEffects::context_reset() {
    // Names are zeroed, not deleted: stale flags make pictures upload again, ensure_compiled
    // rebuilds programs at the next render, and run_effect remakes previous frames.
    renderer_.context_lost();
    for (auto& [id, p] : panes_) {
        p.textures = {};
        p.texture_stale = {true, true, true, true};
    }
    for (HostEffect* e : effects_.records()) {
        for (EffectPass& pass : e->passes) pass.compiled = CompiledPass{};
        for (EffectAttachment& a : e->attachments) a.prev_frame = GpuTexture{};
    }
}

std::vector<std::string> PaneEffects::dump() const {
    std::vector<std::string> out;
    const PanelRegistry& panels = context_->panels();
    const Panel* focused_panel = panels.panel(panels.focused_panel);
    // The open focused panel's pane wins, else the focused terminal pane.
    int32_t focused = focused_panel && focused_panel->open ? focused_panel->pane : panels.focused_terminal_pane;
    for (const auto& [id, p] : panes_) {
        std::string line = "pane " + std::to_string(id) + " terminal " + std::to_string(p.width) + "x" +
                           std::to_string(p.height) + ", cells " + std::to_string(std::lround(p.cell_width)) + "x" +
                           std::to_string(std::lround(p.cell_height));
        if (!p.open) line += ", closed";
        if (p.open && focused == id) line += ", focused";
        std::string layers;
        for (int32_t l = 0; l < kPaneLayers; ++l) {
            // Only layers holding a stored picture are listed, fill_layer colours included.
            if (!p.pictures[static_cast<size_t>(l)].empty())
                layers += std::string(layers.empty() ? "" : " ") + layer_word(l);
        }
        if (!layers.empty()) line += ", pictures: " + layers;
        out.push_back(line);
    }
    for (const HostEffect* e : effects_.records()) {
        std::string line = "effect " + std::to_string(e->id) + " \"" + e->name + "\" " +
                           std::to_string(e->passes.size()) + (e->passes.size() == 1 ? " pass" : " passes") + ", " +
                           std::to_string(e->tunables.size()) + " tunable(s)";
        for (const EffectAttachment& a : e->attachments) {
            line += ", on pane " + std::to_string(a.pane) + " " + layer_text(a.layer);
        }
        out.push_back(line + " (" + e->owner->name() + ")");
    }
    return out;
}

}  // namespace kelvane::devhost
