#pragma once
// Bookkeeping of the GL objects a renderer creates and deletes: what each is,
// its GL name, its owner, the context current at creation, and whether it was
// released in that same context. Deleting a GL name while another context is
// current deletes some other object, or nothing, so such releases are
// reported (and counted per label).
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvane::debug {

enum class GlObjectType : uint8_t { vao = 0, vbo = 1, program = 2, texture = 3, fbo = 4 };

// "VAO", "VBO", "program", "texture", "FBO"; "?" for other values.
const char* gl_object_type_name(GlObjectType type);

struct GlObjectRecord {
    std::string label;  // e.g. "VideoRenderSurface/texture"
    GlObjectType type = GlObjectType::vao;
    uint32_t id = 0;              // GL name
    const void* owner = nullptr;  // identity only
    std::string owner_name;
    void* context = nullptr;  // GL context current at creation
    uint64_t created_ms = 0;
    uint64_t released_ms = 0;  // 0 while alive
    int32_t created_frame = -1;
    int32_t released_frame = -1;
    bool alive = true;
    bool released_in_wrong_context = false;
    const char* file = nullptr;
    int32_t line = 0;
};

struct GlObjectStats {
    std::string label;
    std::string owner_name;
    GlObjectType type = GlObjectType::vao;  // of the last creation
    uint32_t created = 0;
    uint32_t released = 0;
    uint32_t wrong_context_releases = 0;
    uint32_t unregistered_releases = 0;
};

class GlObjectRegistry {
public:
    static GlObjectRegistry& instance();
    GlObjectRegistry();  // a registry of its own (tests)
    GlObjectRegistry(const GlObjectRegistry&) = delete;
    GlObjectRegistry& operator=(const GlObjectRegistry&) = delete;

    // Records a new alive object and returns the index of its record. `file`
    // must outlive the registry (__FILE__).
    size_t create(std::string_view label, GlObjectType type, uint32_t id, const void* owner,
                  std::string_view owner_name, void* context, const char* file, int32_t line);

    // Marks the newest alive record of that label, type and name released.
    // A release in another context than the creation's (both known) is logged
    // as an error and counted; with abort_on_wrong_context set, the context
    // ledger is dumped and the process stopped. A release of something never
    // created is logged as a warning and counted.
    void release(std::string_view label, GlObjectType type, uint32_t id, void* context);

    // Logs a warning for every object still alive, in creation order (only
    // those created in `context` unless it is null), and returns how many.
    // Owners call it when they let go of a context or at shutdown.
    size_t report_leaks(void* context = nullptr) const;

    std::vector<GlObjectRecord> records() const;
    std::vector<GlObjectRecord> alive(void* context = nullptr) const;
    std::optional<GlObjectStats> stats(std::string_view label) const;

private:
    GlObjectStats& stats_of(std::string_view label);

    mutable std::mutex mutex_;
    std::vector<GlObjectRecord> records_;
    std::unordered_map<std::string, GlObjectStats> stats_;
};

}  // namespace kelvane::debug
