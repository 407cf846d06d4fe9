#pragma once
// Draws the chat panel's image previews with OpenGL inside the host's canvas
// draw callbacks: one decoded texture per blob id (at most 100 kept), one
// textured quad per draw, and the host's GL state left as it was found.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvane::plugin::murmel {

inline constexpr size_t kMaxCachedTextures = 100;

struct ImageTexture {
    uint32_t texture = 0;  // 0: the file could not be decoded; not retried
    int32_t width = 0;
    int32_t height = 0;
};

class ImageRenderer {
public:
    void draw_image(uint64_t blob_id, const std::string& path, float x, float y, float width, float height,
                    int32_t target_width, int32_t target_height);
    uint32_t texture_for(uint64_t blob_id, const std::string& path);
    void draw_quad(float x, float y, float width, float height, uint32_t texture, int32_t target_width,
                   int32_t target_height);
    // Deletes every GL object; needs the host's context current. Objects of a
    // context that is no longer current are only forgotten.
    void destroy();
    // The host replaced its GL context: what was made in the old one went with
    // it. Forgets it all (deleting those names could delete objects of the new
    // context) so the next draw makes everything again.
    void context_lost();

    bool ready() const { return ready_; }
    size_t cached_textures() const { return textures_.size(); }
    // How many files were decoded so far (tests check the cache with it).
    uint64_t decode_count() const { return decode_count_; }

private:
    void ensure_program();
    // Notes the context objects are made in; a draw in another one means the
    // old one was lost without a word.
    void note_context();
    void forget_lost_context();

    uint32_t program_ = 0;
    uint32_t vertex_array_ = 0;
    uint32_t vertex_buffer_ = 0;
    int32_t proj_location_ = -1;
    int32_t texture_location_ = -1;
    bool ready_ = false;
    void* context_ = nullptr;  // where the objects were made; null while there are none
    std::unordered_map<uint64_t, ImageTexture> textures_;
    // Insertion order, so that a full cache evicts its oldest texture.
    std::vector<uint64_t> order_;
    uint64_t decode_count_ = 0;
};

}  // namespace kelvane::plugin::murmel
