/*
 * Turns the layer constants into the lower-case words log lines print, with one catch-all for any
 * other number.
 */
#include "lumetta/effects/layer_name.h"

namespace kelvane::plugin::lumetta {

const char* layer_name(int32_t layer) {
    switch (layer) {
        case kLayerBackground:
            return "background";
        case kLayerContent:
            return "content";
        case kLayerCursor:
            return "cursor";
        case kLayerScrollbar:
            return "scrollbar";
        case kLayerComposite:
            return "composite";
        default:
            return "unknown";
    }
}

}  // namespace kelvane::plugin::lumetta
