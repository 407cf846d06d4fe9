#pragma once
// The chat panel open on one conversation whose image message shows a card
// with a ready preview: the set-up the panel's drawing tests share with the
// tests that draw every plug-in across a lost GL context.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/murmel/chat_app_fixture.h"

namespace murmel_test {

class ImageCardTest : public ChatAppTest {
protected:
    // Starts the app with the demo conversation as its only session and no peer list.
    void begin(PluginOptions plugin_options = {});
    std::vector<WidgetHandle> canvases();

    // A 120 x 100 PNG whose quadrants are red, green, blue and white
    // (top-left, top-right, bottom-left, bottom-right).
    std::string quadrant_png();
    // Shows one image message of the selected conversation with a ready preview.
    void show_image_card(const std::string& preview_path, uint64_t preview_blob);
    // The open panel showing one image card of the quadrant picture; its canvas.
    WidgetHandle open_one_image_card();
};

}  // namespace murmel_test
