#pragma once
// The stand-in never finishes a browser login with an empty credentials
// text, so this test binary stands between the backend and the bridge's
// sp_auth_poll_oauth: while blanking is on, a successful poll hands back an
// empty text. Everything else passes through unchanged.

namespace spotify_test {

void set_blank_login_credentials(bool on);

}  // namespace spotify_test
