#include "platform/gl_proc.h"

#include <dlfcn.h>

#include <mutex>

namespace {

using GetProcFn = void* (*)(const char*);
using GetContextFn = void* (*)();

struct GlLibraries {
    GetProcFn egl_get_proc = nullptr;
    GetContextFn egl_get_current_context = nullptr;
    void* gl_module = nullptr;
};

// Looked up once per process. The libraries are only found when the host has
// already loaded them (RTLD_NOLOAD): a plug-in never pulls in a GL stack itself.
const GlLibraries& libraries() {
    static GlLibraries libs;
    static std::once_flag once;
    std::call_once(once, [] {
        if (void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
            libs.egl_get_proc = reinterpret_cast<GetProcFn>(dlsym(egl, "eglGetProcAddress"));
            libs.egl_get_current_context = reinterpret_cast<GetContextFn>(dlsym(egl, "eglGetCurrentContext"));
        }
        for (const char* name : {"libOpenGL.so.0", "libGL.so.1"}) {
            libs.gl_module = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
            if (libs.gl_module) break;
        }
    });
    return libs;
}

}  // namespace

extern "C" void* gl_get_proc(const char* name) {
    if (!name) return nullptr;
    const GlLibraries& libs = libraries();
    if (libs.egl_get_proc) {
        if (void* p = libs.egl_get_proc(name)) return p;
    }
    return libs.gl_module ? dlsym(libs.gl_module, name) : nullptr;
}

namespace kelvane::platform {

void* current_gl_context() {
    const GlLibraries& libs = libraries();
    return libs.egl_get_current_context ? libs.egl_get_current_context() : nullptr;
}

}  // namespace kelvane::platform
