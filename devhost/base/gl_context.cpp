/*
 * Creates headless OpenGL 3.3 core contexts on EGL without configs or surfaces. create loads the
 * GL libraries globally, opens a display (surfaceless Mesa first, then each enumerated device),
 * binds desktop GL, makes and binds a context and loads the glad entry points through gl_get_proc.
 * create_shared reuses the display and passes this context as the share partner. The shared_ flag
 * decides whether destruction unbinds unconditionally and releases the thread's EGL state.
 */
#include "devhost/base/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <glad/gl.h>

#include <vector>

#include "platform/gl_proc.h"

namespace kelvane::devhost {
namespace {

// Stops at the first library that fails to load, with dlerror's text in the error; the handles of
// loaded ones are dropped and never closed.
bool load_gl_libraries(std::string* error) {
    // Kept loaded for the life of the process: plug-ins hold addresses from them.
    for (const char* name : {"libEGL.so.1", "libOpenGL.so.0"}) {
        if (!dlopen(name, RTLD_NOW | RTLD_GLOBAL)) {
            if (error) *error = std::string("cannot load ") + name + ": " + dlerror();
            return false;
        }
    }
    return true;
}

// A display counts only once eglInitialize succeeds on it; either step failing moves on to the
// device search.
EGLDisplay open_display() {
    EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    // Fall back to the first render device that initialises.
    auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (!query_devices) return EGL_NO_DISPLAY;
    EGLint count = 0;
    // Asked first with no array to get the device count, then again to fill an array of that size.
    if (!query_devices(0, nullptr, &count) || count <= 0) return EGL_NO_DISPLAY;
    std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
    if (!query_devices(count, devices.data(), &count)) return EGL_NO_DISPLAY;
    for (EGLDeviceEXT dev : devices) {
        d = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, dev, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    }
    return EGL_NO_DISPLAY;
}

}  // namespace

std::unique_ptr<GlContext> GlContext::create(std::string* error) {
    if (!load_gl_libraries(error)) return nullptr;
    // Each early return below drops this object, so ~GlContext cleans up whatever was set so far,
    // e.g. a display with no context yet.
    std::unique_ptr<GlContext> gl(new GlContext());
    gl->display_ = open_display();
    if (gl->display_ == EGL_NO_DISPLAY) {
        if (error) *error = "no EGL display (surfaceless Mesa or a render device is needed)";
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        if (error) *error = "EGL cannot bind the desktop OpenGL API";
        return nullptr;
    }
    gl->context_ = gl->new_context(error);
    if (!gl->context_) return nullptr;
    if (!gl->make_current()) {
        if (error) *error = "cannot make the GL context current";
        return nullptr;
    }
    // Entry points are loaded only once the context is current, as GL lookups need one.
    if (!gladLoadGL(reinterpret_cast<GLADloadfunc>(gl_get_proc))) {
        if (error) *error = "cannot load the GL entry points";
        return nullptr;
    }
    gl->description_ = std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))) + " / " +
                       reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return gl;
}

// No config is chosen, as the context is only ever made current without surfaces; a non-null
// share_with shares objects with that context.
void* GlContext::new_context(std::string* error, void* share_with) const {
    const EGLint attrs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(display_, EGL_NO_CONFIG_KHR, share_with ? share_with : EGL_NO_CONTEXT, attrs);
    if (ctx == EGL_NO_CONTEXT && error)
        *error = "cannot create an OpenGL 3.3 core context (EGL error " + std::to_string(eglGetError()) + ")";
    return ctx == EGL_NO_CONTEXT ? nullptr : ctx;
}

std::unique_ptr<GlContext> GlContext::create_shared(std::string* error) const {
    std::unique_ptr<GlContext> gl(new GlContext());
    gl->display_ = display_;
    gl->shared_ = true;
    gl->context_ = new_context(error, context_);
    if (!gl->context_) return nullptr;
    gl->description_ = description_;
    return gl;
}

GlContext::~GlContext() {
    if (context_) {
        // A shared context is unbound only when it is current on this thread, so another context
        // current here is left alone.
        if (!shared_ || eglGetCurrentContext() == context_) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display_, context_);
    }
    if (!shared_) eglReleaseThread();
}

bool GlContext::make_current() {
    // Skips the EGL call when this context is already current on the calling thread.
    if (eglGetCurrentContext() == context_) return true;
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

// The fresh context is made current before the old one is destroyed; if that fails, context_
// points back at the old one and the fresh one is destroyed, so the object stays usable.
bool GlContext::recreate(std::string* error) {
    void* fresh = new_context(error);
    if (!fresh) return false;
    void* old = context_;
    context_ = fresh;
    if (!make_current()) {
        context_ = old;
        eglDestroyContext(display_, fresh);
        if (error) *error = "cannot make the new GL context current";
        return false;
    }
    // The fresh context shares nothing with the old, so every object made in the old one is gone
    // after this.
    eglDestroyContext(display_, old);
    return true;
}

}  // namespace kelvane::devhost
