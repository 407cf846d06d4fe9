/*
 * Interposes on the bridge's sp_auth_poll_oauth: this binary's definition is found first and
 * forwards every call to the next definition, looked up once through dlsym(RTLD_NEXT). When
 * blanking is on and the poll returned 1, it zeroes the caller's whole credentials buffer so the
 * text reads empty.
 */
#include "tests/rivulo/spotify/login_interposer.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dusklet/dusklet.h"

namespace spotify_test {
namespace {

std::atomic<bool> g_blank{false};

using PollFn = int32_t (*)(sp_bridge*, char*, uint32_t, char*, uint32_t);

PollFn real_poll() {
    static const PollFn fn = [] {
        void* symbol = dlsym(RTLD_NEXT, "sp_auth_poll_oauth");
        if (symbol == nullptr) {
            std::fprintf(stderr, "login_interposer: the bridge's sp_auth_poll_oauth was not found\n");
            std::abort();
        }
        PollFn f = nullptr;
        // Copying the bytes turns the looked-up object pointer into a function pointer without a
        // direct cast between the two.
        std::memcpy(&f, &symbol, sizeof f);
        return f;
    }();
    return fn;
}

}  // namespace

void set_blank_login_credentials(bool on) {
    g_blank.store(on);
}

}  // namespace spotify_test

extern "C" int32_t sp_auth_poll_oauth(sp_bridge* bridge, char* credentials, uint32_t credentials_capacity, char* error,
                                      uint32_t error_capacity) {
    const int32_t result = spotify_test::real_poll()(bridge, credentials, credentials_capacity, error, error_capacity);
    if (result == 1 && spotify_test::g_blank.load() && credentials != nullptr && credentials_capacity > 0) {
        std::memset(credentials, 0, credentials_capacity);
    }
    return result;
}
