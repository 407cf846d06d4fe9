/*
 * Builds the scene the panel's drawing tests share: the app with one demo session and no peer
 * list, the panel open, and one image message whose ready preview is the quadrant picture written
 * out as a PNG. begin installs the transport set-up and then starts the app. open_one_image_card
 * loads GL, toggles the panel open, adds the demo peer, appends the card and runs a frame, so the
 * panel makes the card's canvas. The shown tests call begin before open_one_image_card.
 */
#include "tests/murmel/image_card_fixture.h"

#include "devhost/user/finders.h"
#include "plugin_support/gl_loader.h"
#include "tests/murmel/support/quadrant_picture.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace murmel_test {

void ImageCardTest::begin(PluginOptions plugin_options) {
    // Installed before start is called; with peer reporting off and kDemo as the only session, the
    // conversation list holds just the demo conversation.
    prepare_transport = [](ScriptedTransport& t) {
        t.report_peers = false;
        t.sessions = {kDemo};
    };
    start(std::move(plugin_options));
}

std::vector<WidgetHandle> ImageCardTest::canvases() {
    return kelvane::devhost::find_by_kind(host(), kelvane::devhost::WidgetKind::canvas);
}

std::string ImageCardTest::quadrant_png() {
    const std::vector<uint8_t> rgba = quadrant_rgba();
    const std::string path = data_dir() + "/quadrants.png";
    // Four bytes per RGBA pixel give a row stride of kQuadrantWidth * 4. stbi_write_png returns 0
    // on failure, which is flagged here, but the path is returned anyway.
    EXPECT_NE(stbi_write_png(path.c_str(), kQuadrantWidth, kQuadrantHeight, 4, rgba.data(), kQuadrantWidth * 4), 0);
    return path;
}

void ImageCardTest::show_image_card(const std::string& preview_path, uint64_t preview_blob) {
    MessageView view;
    // Both ids are derived from preview_blob, so cards with different preview blobs get distinct
    // ids: blob 7 gives message 907 and blob 807, and blob 8 gives 908 and 808.
    view.id = 900 + preview_blob;
    view.role = kRolePeer;
    view.sender_name = "demo-peer";
    view.attachment_kind = kAttachmentImage;
    view.attachment_name = "q.png";
    view.blob_id = 800 + preview_blob;
    view.preview_state = kPreviewReady;
    view.preview_blob_id = preview_blob;
    view.preview_path = preview_path;
    view.preview_width = 120;
    view.preview_height = 100;
    app().model().append_message(view);
}

WidgetHandle ImageCardTest::open_one_image_card() {
    EXPECT_TRUE(kelvane::load_gl());
    EXPECT_TRUE(host().calls().run_command("murmel.toggle_panel"));
    app().add_demo_peer();
    show_image_card(quadrant_png(), 7);
    frame();
    EXPECT_EQ(canvases().size(), 1u);
    // When no canvas was made this returns 0, and callers stop on their ASSERT_NE(canvas, 0u)
    // instead of using a bad handle.
    return canvases().empty() ? 0 : canvases().front();
}

}  // namespace murmel_test
