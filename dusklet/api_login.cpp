// Login functions: stored credentials and the browser login.
#include "dusklet/call_guard.h"
#include "dusklet/credentials.h"
#include "dusklet/dusklet.h"
#include "dusklet/text_out.h"

using namespace kelvane::dusklet;

extern "C" {

// Checks the handle, then the test controls, then the text, and marks the bridge connected only
// when all pass. It returns 0 on success and -1 with a message in `error` on every failure. A null
// pointer is also recorded as a registry fault, while an empty string is only reported back to the
// caller.
DUSKLET_API int32_t sp_auth_login_with_credentials(sp_bridge* handle, const char* credentials, char* error,
                                                   uint32_t error_capacity) {
    constexpr const char* op = "sp_auth_login_with_credentials";
    return shielded(op, int32_t{-1}, [&]() -> int32_t {
        ErrorOut err(op, error, error_capacity);
        BridgeCall call(op, handle);
        if (!call.found()) {
            err.set("invalid bridge handle");
            return -1;
        }
        std::string reason;
        if (!call.proceed(reason)) {
            err.set(reason);
            return -1;
        }
        if (credentials == nullptr) {
            Registry::get().fault(op, "null credentials");
            err.set("no credentials given");
            return -1;
        }
        // Messages below never quote the text: it is a secret.
        std::string_view text(credentials);
        if (text.empty()) {
            err.set("no credentials given");
            return -1;
        }
        // The refusal setting is read before the text is examined, so while it is on even
        // recognised credentials fail.
        if (Registry::get().settings().refuse_credentials) {
            err.set("the service refused the credentials");
            return -1;
        }
        if (!credentials_recognised(text)) {
            err.set("the credentials are not recognised");
            return -1;
        }
        // Every earlier return leaves the connection state as it was; only a full pass reaches
        // this step.
        call.bridge().set_connection_state(SP_CONNECTION_CONNECTED);
        return 0;
    });
}

// Asks the bridge's login flow to start on `port` and copies the address it gives back into `url`.
// It returns 0 on success and -1 with a message otherwise.
DUSKLET_API int32_t sp_auth_start_oauth(sp_bridge* handle, uint32_t port, char* url, uint32_t url_capacity, char* error,
                                        uint32_t error_capacity) {
    constexpr const char* op = "sp_auth_start_oauth";
    return shielded(op, int32_t{-1}, [&]() -> int32_t {
        ErrorOut err(op, error, error_capacity);
        // The buffer is cleared before the handle is checked, so a failed call leaves an empty
        // string whenever the buffer has room.
        if (url != nullptr && url_capacity > 0) url[0] = '\0';
        BridgeCall call(op, handle);
        if (!call.found()) {
            err.set("invalid bridge handle");
            return -1;
        }
        std::string reason;
        if (!call.proceed(reason)) {
            err.set(reason);
            return -1;
        }
        if (url == nullptr || url_capacity == 0) {
            Registry::get().fault(op, "no URL buffer");
            err.set("no URL buffer");
            return -1;
        }
        std::string address;
        // The buffer size goes to the login flow along with the port. A nonzero result fails the
        // call with the reason the flow filled in, and `url` stays empty.
        if (call.bridge().login().start(port, url_capacity, address, reason) != 0) {
            err.set(reason);
            return -1;
        }
        copy_text(url, url_capacity, address);
        return 0;
    });
}

// Returns the poll result unchanged. On 1 the credentials are copied into the buffer, and a
// negative value adds a message. Any other value writes neither buffer, so `credentials` stays the
// empty string set below.
DUSKLET_API int32_t sp_auth_poll_oauth(sp_bridge* handle, char* credentials, uint32_t credentials_capacity, char* error,
                                       uint32_t error_capacity) {
    constexpr const char* op = "sp_auth_poll_oauth";
    return shielded(op, int32_t{-1}, [&]() -> int32_t {
        ErrorOut err(op, error, error_capacity);
        if (credentials != nullptr && credentials_capacity > 0) credentials[0] = '\0';
        BridgeCall call(op, handle);
        if (!call.found()) {
            err.set("invalid bridge handle");
            return -1;
        }
        std::string reason;
        if (!call.proceed(reason)) {
            err.set(reason);
            return -1;
        }
        if (credentials == nullptr || credentials_capacity == 0) {
            Registry::get().fault(op, "no credentials buffer");
            err.set("no credentials buffer");
            return -1;
        }
        SecretText secret;  // wiped when it goes
        // The secret is copied into the caller's buffer only on result 1; on every other result it
        // is dropped unread.
        int32_t result = call.bridge().login().poll(credentials_capacity, secret, reason);
        if (result == 1) {
            copy_text(credentials, credentials_capacity, secret.view());
        } else if (result < 0) {
            err.set(reason);
        }
        return result;
    });
}

}  // extern "C"
