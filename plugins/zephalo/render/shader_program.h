#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvane::plugin::zephalo {

// A linked GL program (owned: deleted with this object, which needs the GL
// context current then) and the locations of its uniforms, asked once each.
class ShaderProgram {
public:
    ShaderProgram() = default;
    explicit ShaderProgram(uint32_t program) : program_(program) {}
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    uint32_t program() const { return program_; }
    // Deletes the current program (when there is one) and takes `program`.
    void reset(uint32_t program = 0);
    // Lets go of a program that went with a lost GL context, without deleting
    // it: its name may already stand for another object in the new context.
    void forget();

    // The uniform's location; -1 (also kept) when the program has no such uniform.
    [[nodiscard]] int32_t uniform_location(std::string_view name);

private:
    // Looked up by string_view, so a hit per frame costs no allocation.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    uint32_t program_ = 0;
    std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>> uniform_cache_;
};

// Column-major 4x4, not transposed.
void set_uniform_mat4(ShaderProgram& shader, std::string_view name, const std::array<float, 16>& matrix);

}  // namespace kelvane::plugin::zephalo
