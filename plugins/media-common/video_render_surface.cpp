/*
 * Draws decoded RGBA frames with OpenGL: init() builds a shader program, vertex array and vertex
 * buffer in the current context, upload_frame() keeps the newest frame in one texture, and draw()
 * fits that texture into the target with fit_video_quad() and renders it as two triangles. Each
 * object gets a registry record when made, tagged with the context current at init(). release()
 * deletes the objects only in that context, while forget() and a rebuild in another context only
 * drop their names.
 */
#include "media-common/video_render_surface.h"

#include <glad/gl.h>

#include <array>

#include "debug/debug_logger.h"
#include "debug/gl_object_registry.h"
#include "platform/gl_proc.h"
#include "plugin_support/shader_build.h"

namespace kelvane::plugin::media {

namespace {

// Filtered records are never formatted.
#define SURFACE_LOG(level, category, ...)                                                       \
    do {                                                                                        \
        debug::DebugLogger& surface_logger = debug::DebugLogger::instance();                    \
        if (surface_logger.should_log(level, category)) {                                       \
            debug::debug_log(surface_logger, level, category, __FILE__, __LINE__, __VA_ARGS__); \
        }                                                                                       \
    } while (0)

// Lifecycle records are debug-level in the render-surface category; every failure is error-level
// in the registry category.
constexpr uint8_t kLifecycle = debug::kLevelDebug;
constexpr uint8_t kProblem = debug::kLevelError;
constexpr uint8_t kSurfaceCategory = debug::kCategoryRenderSurface;
constexpr uint8_t kRegistryCategory = debug::kCategoryRegistry;

// Each label is passed both when its object's registry record is created and when it is released,
// together with the same type, owner name and owner context.
constexpr const char* kOwnerName = "VideoRenderSurface";
constexpr const char* kProgramLabel = "VideoRenderSurface/shader";
constexpr const char* kVertexArrayLabel = "VideoRenderSurface/vao";
constexpr const char* kVertexBufferLabel = "VideoRenderSurface/vbo";
constexpr const char* kTextureLabel = "VideoRenderSurface/texture";

constexpr size_t kInfoLogBytes = 512;
constexpr GLsizei kStrideBytes = 4 * sizeof(float);
// A lost context (GL_CONTEXT_LOST) or a missing one can report an error on
// every read: the errors left from before a draw are read this often at most.
constexpr int kMaxStaleErrorReads = 16;

const char* const kVertexSource = R"(
#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texcoord;
out vec2 v_texcoord;
uniform mat4 u_projection;
void main() {
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
    v_texcoord = a_texcoord;
}
)";

const char* const kFragmentSource = R"(
#version 330 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_image;
void main() {
    frag_color = texture(u_image, v_texcoord);
}
)";

// Compile and link errors go to the diagnostics logger, the driver's log read
// into 512 bytes.
ShaderBuildOptions shader_options() {
    return {[](const ShaderFailure& failure) {
                SURFACE_LOG(kProblem, kRegistryCategory, "%s", shader_failure_text(failure).c_str());
            },
            kInfoLogBytes};
}

const char* liveness(GLboolean alive) {
    return alive == GL_TRUE ? "ok" : "DEAD";
}

}  // namespace

// Starts with the whole target at (0, 0). Unless stretching, or the frame size is unknown, it
// shrinks one side to keep the frame's aspect and centres the quad. Example: target 1920x1080,
// frame 640x480: aspect 1.333, height 1920 / 1.333 = 1440 exceeds 1080, so height 1080, width
// 1440, x = 240, y = 0.
FittedQuad fit_video_quad(const VideoDrawParams& p) {
    FittedQuad q;
    q.width = static_cast<float>(p.target_width);
    q.height = static_cast<float>(p.target_height);
    if (!p.stretch && p.frame_width > 0 && p.frame_height > 0) {
        const float aspect = static_cast<float>(p.frame_width) / static_cast<float>(p.frame_height);
        // Width-limited first: full target width, with height from the aspect; only when that
        // overflows is height the limit. Example: target 800x800, frame 1600x900: height 450, y =
        // 175.
        q.height = static_cast<float>(p.target_width) / aspect;
        if (q.height > static_cast<float>(p.target_height)) {
            q.height = static_cast<float>(p.target_height);
            q.width = static_cast<float>(p.target_height) * aspect;
        }
        q.x = (static_cast<float>(p.target_width) - q.width) * 0.5f;
        q.y = (static_cast<float>(p.target_height) - q.height) * 0.5f;
    }
    return q;
}

VideoRenderSurface::VideoRenderSurface() : VideoRenderSurface(kVertexSource, kFragmentSource) {}

// Only the pointers are kept, so both strings must stay valid for every later init(), which builds
// from them again after a forget() or release().
VideoRenderSurface::VideoRenderSurface(const char* vertex_source, const char* fragment_source)
    : vertex_source_(vertex_source), fragment_source_(fragment_source) {}

VideoRenderSurface::~VideoRenderSurface() {
    if (initialized_) {
        SURFACE_LOG(kProblem, kRegistryCategory,
                    "VideoRenderSurface destroyed without release() \u2014 GL resources leaked");
    }
}

bool VideoRenderSurface::init() {
    if (initialized_) {
        void* current = platform::current_gl_context();
        // An owner_context_ of null, because no context was current at build time, counts as a
        // match for any context.
        if (owner_context_ == nullptr || current == owner_context_) return true;
        SURFACE_LOG(debug::kLevelWarn, kRegistryCategory,
                    "VideoRenderSurface::init() in a new context (owner_ctx=%p cur_ctx=%p): the old one's objects "
                    "are forgotten",
                    owner_context_, current);
        forget();
    }
    SURFACE_LOG(kLifecycle, kSurfaceCategory, "VideoRenderSurface::init() called (this=%p)", static_cast<void*>(this));

    // Compile or link failures are reported through shader_options(). On failure nothing else has
    // been made yet, so initialized_ stays false and the next init() retries the whole build.
    const ShaderBuild built = build_shader_program(vertex_source_, fragment_source_, shader_options());
    if (!built) {
        program_ = 0;
        return false;
    }
    program_ = built.name();
    SURFACE_LOG(kLifecycle, kSurfaceCategory, "VideoRenderSurface::init() shader_program=%u", program_);

    // The buffer gets no data here; draw() refills it each frame. Attribute 0 reads two floats of
    // position at offset 0 and attribute 1 two floats of texture coordinate at offset 8, both with
    // a 16-byte stride.
    glGenBuffers(1, &vertex_buffer_);
    glGenVertexArrays(1, &vertex_array_);
    glBindVertexArray(vertex_array_);
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStrideBytes, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStrideBytes,
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(2 * sizeof(float))));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    initialized_ = true;
    owner_context_ = platform::current_gl_context();

    debug::GlObjectRegistry& registry = debug::GlObjectRegistry::instance();
    registry.create(kProgramLabel, debug::GlObjectType::program, program_, this, kOwnerName, owner_context_, __FILE__,
                    __LINE__);
    registry.create(kVertexArrayLabel, debug::GlObjectType::vao, vertex_array_, this, kOwnerName, owner_context_,
                    __FILE__, __LINE__);
    registry.create(kVertexBufferLabel, debug::GlObjectType::vbo, vertex_buffer_, this, kOwnerName, owner_context_,
                    __FILE__, __LINE__);

    SURFACE_LOG(kLifecycle, kSurfaceCategory, "VideoRenderSurface::init() done: shader=%u vao=%u vbo=%u ctx=%p",
                program_, vertex_array_, vertex_buffer_, owner_context_);
    return true;
}

void VideoRenderSurface::upload_frame(const uint8_t* pixels, int32_t width, int32_t height, uint64_t serial) {
    // With no surface, no pixels or an empty size, nothing happens and the serial is not recorded.
    if (!initialized_ || pixels == nullptr || width < 1 || height < 1) return;
    // Example: two uploads of serial 7 at 1280x720 upload once; serial 7 again at 1920x1080
    // uploads, because the size differs.
    if (serial != 0 && serial == last_frame_serial_ && width == texture_width_ && height == texture_height_) return;
    last_frame_serial_ = serial;

    // At the existing texture's size its storage is reused and only the pixels are replaced.
    if (texture_ != 0 && width == texture_width_ && height == texture_height_) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    debug::GlObjectRegistry& registry = debug::GlObjectRegistry::instance();
    // A size change replaces the texture: its record is closed and it is deleted before a new one
    // is made and recorded.
    if (texture_ != 0) {
        registry.release(kTextureLabel, debug::GlObjectType::texture, texture_, owner_context_);
        glDeleteTextures(1, &texture_);
        texture_ = 0;
    }
    glGenTextures(1, &texture_);
    registry.create(kTextureLabel, debug::GlObjectType::texture, texture_, this, kOwnerName, owner_context_, __FILE__,
                    __LINE__);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The texture has no mipmaps, and GL's default minification filter needs them. Without a
    // non-mipmap filter the texture would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Allocates storage of exactly the frame's size; later frames of that size take the
    // glTexSubImage2D path.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    texture_width_ = width;
    texture_height_ = height;
    glBindTexture(GL_TEXTURE_2D, 0);
}

void VideoRenderSurface::draw(const VideoDrawParams& params) {
    // Nothing is drawn without a built surface, an uploaded texture and a target of at least 1x1
    // pixel.
    if (!initialized_ || texture_ == 0 || params.target_width < 1 || params.target_height < 1) return;

    const FittedQuad q = fit_video_quad(params);
    const float x0 = q.x, y0 = q.y, x1 = q.x + q.width, y1 = q.y + q.height;
    // Texture row 0 is the frame's top row and goes to the top (y = y0).
    const std::array<float, 24> vertices = {
        x0, y0, 0.0f, 0.0f, x1, y0, 1.0f, 0.0f, x1, y1, 1.0f, 1.0f,
        x0, y0, 0.0f, 0.0f, x1, y1, 1.0f, 1.0f, x0, y1, 0.0f, 1.0f,
    };
    // Example with an 800x600 target: x = 800 gives 2 * 800 / 800 - 1 = 1, the right edge; y = 600
    // gives -2 * 600 / 600 + 1 = -1, the bottom edge.
    const float tw = static_cast<float>(params.target_width);
    const float th = static_cast<float>(params.target_height);
    // Column-major orthographic projection: (0, 0) top left, y downwards.
    const std::array<float, 16> projection = {
        2.0f / tw, 0.0f, 0.0f, 0.0f, 0.0f, -2.0f / th, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f, 1.0f,
    };

    // Each name is checked as the current context sees it. A dead one is reported with all four
    // states, but the draw still goes ahead.
    const GLboolean program_alive = glIsProgram(program_);
    const GLboolean vertex_array_alive = glIsVertexArray(vertex_array_);
    const GLboolean buffer_alive = glIsBuffer(vertex_buffer_);
    const GLboolean texture_alive = glIsTexture(texture_);
    if (!program_alive || !vertex_array_alive || !buffer_alive || !texture_alive) {
        SURFACE_LOG(
            kProblem, kRegistryCategory, "draw() INVALID OBJECTS this=%p prog=%u(%s) vao=%u(%s) vbo=%u(%s) tex=%u(%s)",
            static_cast<void*>(this), program_, liveness(program_alive), vertex_array_, liveness(vertex_array_alive),
            vertex_buffer_, liveness(buffer_alive), texture_, liveness(texture_alive));
    }

    // Errors someone else left must not be blamed on the steps below.
    int reads = 0;
    // Each glGetError() returns and clears one recorded error. The loop ends at GL_NO_ERROR, or
    // logs and stops once 16 have been read.
    while (glGetError() != GL_NO_ERROR) {
        if (++reads >= kMaxStaleErrorReads) {
            SURFACE_LOG(kProblem, kRegistryCategory, "draw() GL error state still set after %d reads (context lost?)",
                        reads);
            break;
        }
    }
    // From here each step is followed by one glGetError(), so an error is logged, in hex, beside
    // the call that raised it.
    GLenum error = GL_NO_ERROR;

    glUseProgram(program_);
    if ((error = glGetError()) != GL_NO_ERROR) {
        SURFACE_LOG(kProblem, kRegistryCategory, "ERR after glUseProgram(%u): 0x%04X", program_, error);
    }
    // Uniform locations are looked up by name on every draw. A location of -1 (name not active)
    // makes the upload do nothing rather than raise an error.
    const GLint projection_location = glGetUniformLocation(program_, "u_projection");
    glUniformMatrix4fv(projection_location, 1, GL_FALSE, projection.data());
    if ((error = glGetError()) != GL_NO_ERROR) {
        SURFACE_LOG(kProblem, kRegistryCategory, "ERR after glUniformMatrix4fv(loc=%d): 0x%04X", projection_location,
                    error);
    }
    const GLint image_location = glGetUniformLocation(program_, "u_image");
    // The sampler reads texture unit 0, which is made the active unit just below.
    glUniform1i(image_location, 0);
    if ((error = glGetError()) != GL_NO_ERROR) {
        SURFACE_LOG(kProblem, kRegistryCategory, "ERR after glUniform1i(loc=%d): 0x%04X", image_location, error);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    if ((error = glGetError()) != GL_NO_ERROR) {
        SURFACE_LOG(kProblem, kRegistryCategory, "ERR after glBindTexture(%u): 0x%04X", texture_, error);
    }
    glBindVertexArray(vertex_array_);
    if ((error = glGetError()) != GL_NO_ERROR) {
        SURFACE_LOG(kProblem, kRegistryCategory, "ERR after glBindVertexArray(%u): 0x%04X", vertex_array_, error);
    }
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    // All 24 floats of the quad replace the buffer's contents on each draw; GL_STREAM_DRAW marks
    // data that is used only a few times.
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices.data(), GL_STREAM_DRAW);
    if ((error = glGetError()) != GL_NO_ERROR) {
        SURFACE_LOG(kProblem, kRegistryCategory, "ERR after glBufferData(vbo=%u): 0x%04X", vertex_buffer_, error);
    }
    glDrawArrays(GL_TRIANGLES, 0, 6);
    if ((error = glGetError()) != GL_NO_ERROR) {
        SURFACE_LOG(kProblem, kRegistryCategory, "ERR after glDrawArrays: 0x%04X", error);
    }

    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
}

void VideoRenderSurface::release() {
    if (!initialized_) return;
    SURFACE_LOG(kLifecycle, kSurfaceCategory, "VideoRenderSurface::release() called (this=%p shader=%u)",
                static_cast<void*>(this), program_);
    // The names mean other objects (the host's, after a context reset) in any
    // context but the one that made them, and nothing without a context: there
    // the objects went with their context and only the names are forgotten.
    void* current = platform::current_gl_context();
    if (owner_context_ != nullptr && current != owner_context_) {
        SURFACE_LOG(debug::kLevelWarn, kRegistryCategory,
                    "VideoRenderSurface::release() outside its context (owner_ctx=%p cur_ctx=%p): names forgotten, "
                    "nothing deleted",
                    owner_context_, current);
        forget_names();
        return;
    }
    // Everything is unbound first. A program still in use is only flagged for deletion until it
    // stops being current.
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Deleted after their records are closed, in the order the records were made.
    const uint32_t texture = texture_, vertex_array = vertex_array_, vertex_buffer = vertex_buffer_, program = program_;
    forget_names();
    if (texture != 0) glDeleteTextures(1, &texture);
    if (vertex_array != 0) glDeleteVertexArrays(1, &vertex_array);
    if (vertex_buffer != 0) glDeleteBuffers(1, &vertex_buffer);
    if (program != 0) glDeleteProgram(program);
}

void VideoRenderSurface::forget() {
    if (!initialized_) return;
    SURFACE_LOG(kLifecycle, kSurfaceCategory, "VideoRenderSurface::forget() called (this=%p shader=%u)",
                static_cast<void*>(this), program_);
    forget_names();
}

// Closes the registry record of each non-zero name under the owner context. It then resets every
// field except the shader sources, so the next init() builds from scratch and the next upload
// makes a new texture.
void VideoRenderSurface::forget_names() {
    debug::GlObjectRegistry& registry = debug::GlObjectRegistry::instance();
    if (texture_ != 0) registry.release(kTextureLabel, debug::GlObjectType::texture, texture_, owner_context_);
    if (vertex_array_ != 0)
        registry.release(kVertexArrayLabel, debug::GlObjectType::vao, vertex_array_, owner_context_);
    if (vertex_buffer_ != 0) {
        registry.release(kVertexBufferLabel, debug::GlObjectType::vbo, vertex_buffer_, owner_context_);
    }
    if (program_ != 0) registry.release(kProgramLabel, debug::GlObjectType::program, program_, owner_context_);
    texture_ = vertex_array_ = vertex_buffer_ = program_ = 0;
    texture_width_ = 0;
    texture_height_ = 0;
    last_frame_serial_ = 0;
    initialized_ = false;
    owner_context_ = nullptr;
}

}  // namespace kelvane::plugin::media
