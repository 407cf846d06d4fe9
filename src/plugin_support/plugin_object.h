#pragma once
// The one place a plug-in keeps its one object (the object every descriptor
// entry, command and panel of the plug-in works on). Each plug-in library has
// its own, one per object type; everything runs on the host thread.
//
// A plug-in's object lives either from init to shutdown (made by its init,
// discarded by the skeleton after shutdown or a failed init) or from the
// library's loading to its unloading (see plugin_entry.h). While there is
// none, get() is null and every entry returns at once.

#include <memory>
#include <utility>

namespace kelvane {

template <class T>
class PluginObject {
public:
    PluginObject() = delete;

    static T* get() noexcept { return object_.get(); }

    // Makes a fresh object the plug-in's one (an earlier one is destroyed
    // first, so two never live side by side).
    template <class... A>
    static T& create(A&&... args) {
        object_.reset();
        object_ = std::make_unique<T>(std::forward<A>(args)...);
        return *object_;
    }
    static void adopt(std::unique_ptr<T> object) noexcept {
        object_.reset();
        object_ = std::move(object);
    }

    // Destroys the object. get() is null already while its destructor runs,
    // so a callback reached from there finds no object.
    static void discard() noexcept { object_.reset(); }

private:
    static inline std::unique_ptr<T> object_;
};

}  // namespace kelvane
