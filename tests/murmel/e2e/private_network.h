#pragma once
// Each end-to-end case runs its hosts in a network namespace of its own when
// the system allows it, so that murmel instances of cases running side by
// side (and of anything else on this machine) never hear each other's
// announces on 127.255.255.255. The namespace has only its loopback.

#include <string>

namespace murmel_e2e {

// Moves this process (and the children it starts from now on) into a new
// network namespace with its loopback up; false with the reason when the
// system refuses, in which case the process stays where it was.
bool enter_private_network(std::string* why);

}  // namespace murmel_e2e
