#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::devhost {

// One active uniform of a linked pass (arrays left out: no effect uses one).
struct PassUniform {
    std::string name;
    uint32_t type = 0;  // GL_FLOAT, GL_FLOAT_VEC2, GL_SAMPLER_2D...
    int32_t location = -1;
    float initial = 0.0f;  // for floats: the value after linking (the declaration's initialiser, else 0)
};

// A plug-in's fragment source linked with the host's vertex stage, which
// draws one triangle over the target and hands the fragment stage
// `v_texcoord`: (0, 0) at the first pixel of the first row of the picture,
// (1, 1) at the far corner.
struct CompiledPass {
    uint32_t program = 0;  // 0: not made (yet, or no longer: the context was replaced)
    std::vector<PassUniform> uniforms;

    const PassUniform* uniform(const std::string& name) const;
};

// A tunable uniform of an effect and the value the host sets it to.
struct EffectTunable {
    std::string name;
    float value = 0.0f;
};

// Compiles and links in the current context. On failure, nullopt and the
// driver's own log in `log` (what the compiler or linker said).
std::optional<CompiledPass> compile_effect_pass(const std::string& fragment_source, std::string* log);

// Deletes the program (in the current context) and clears the pass.
void delete_effect_pass(CompiledPass& pass);

}  // namespace kelvane::devhost
