#include "murmel/transport/session/session.h"

#include "murmel/protocol/crypto.h"

namespace kelvane::plugin::murmel {

Session::~Session() {
    wipe_handshake_material();
}

void Session::wipe_handshake_material() {
    secure_wipe(local_nonce.data(), local_nonce.size());
    secure_wipe(peer_nonce.data(), peer_nonce.size());
    secure_wipe(peer_public_key.data(), peer_public_key.size());
    secure_wipe(local_ephemeral_public.data(), local_ephemeral_public.size());
    secure_wipe(local_ephemeral_secret.data(), local_ephemeral_secret.size());
    secure_wipe(peer_ephemeral_public.data(), peer_ephemeral_public.size());
    secure_wipe(transcript.data(), transcript.size());
    pending_node_id = 0;
    pending_name.clear();
    pending_hello.clear();
}

}  // namespace kelvane::plugin::murmel
