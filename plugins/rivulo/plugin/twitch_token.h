#pragma once
// The live-stream service's app access token, fetched with the OAuth 2.0
// client-credentials grant: the client id from the vault, the client secret
// from the clipboard (used for this one request, never stored), the token
// stored in the vault. Runs on the host thread and blocks it for up to the
// client's time-outs (10 s to connect, 10 s per read).
#include <string>

#include "plugin_support/host_api.h"
#include "rivulo/web/service_base.h"

namespace kelvane::plugin::rivulo {

// The service's identity host, unless KELVANE_RIVULO_TWITCH names another.
ServiceBase twitch_token_endpoint();

// POSTs "/oauth2/token" to `endpoint` and stores a non-empty "access_token"
// of the answer under "plugin/rivulo" / "twitch_app_access_token". False with
// the reason in `error` (when given) otherwise. The form body and the token
// are wiped before returning; neither is logged.
[[nodiscard]] bool fetch_twitch_app_token(HostApi host, const std::string& client_id, const std::string& client_secret,
                                          std::string* error, const ServiceBase& endpoint);

// The command "rivulo.fetch_twitch_app_token". Needs only the host.
void cmd_fetch_twitch_app_token(HostApi host);

}  // namespace kelvane::plugin::rivulo
