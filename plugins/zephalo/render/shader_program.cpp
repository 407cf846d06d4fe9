/*
 * Owns one GL program name and remembers uniform lookups by name. reset and forget both clear that
 * cache, because locations belong to the program they were asked of.
 */
#include "zephalo/render/shader_program.h"

#include <glad/gl.h>

namespace kelvane::plugin::zephalo {

ShaderProgram::~ShaderProgram() {
    reset();
}

void ShaderProgram::reset(uint32_t program) {
    // Passing the program already held keeps it rather than deleting it and then adopting a dead
    // name.
    if (program_ != 0 && program_ != program) glDeleteProgram(program_);
    program_ = program;
    uniform_cache_.clear();
}

void ShaderProgram::forget() {
    program_ = 0;
    uniform_cache_.clear();
}

int32_t ShaderProgram::uniform_location(std::string_view name) {
    if (auto it = uniform_cache_.find(name); it != uniform_cache_.end()) return it->second;
    std::string key(name);
    const GLint location = program_ != 0 ? glGetUniformLocation(program_, key.c_str()) : -1;
    uniform_cache_.emplace(std::move(key), location);
    return location;
}

void set_uniform_mat4(ShaderProgram& shader, std::string_view name, const std::array<float, 16>& matrix) {
    glUniformMatrix4fv(shader.uniform_location(name), 1, GL_FALSE, matrix.data());
}

}  // namespace kelvane::plugin::zephalo
