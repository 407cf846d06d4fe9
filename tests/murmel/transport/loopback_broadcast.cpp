// Discovery in these tests never reaches the real network: before anything
// runs, announces are pointed at the loopback broadcast address, which every
// socket bound to the discovery port on this machine hears.
#include <cstdlib>

namespace {

const bool kLoopbackBroadcast = [] { return setenv("KELVANE_MURMEL_BROADCAST", "127.255.255.255", 1) == 0; }();

}  // namespace
