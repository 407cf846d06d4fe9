/*
 * Builds two network namespaces joined by a veth pair by running `ip` commands one after another,
 * each through step(). step() records the words of the first command that fails in failed_, so the
 * constructor stops there and ok_ stays false. ok_ becomes true only after every command
 * succeeded. The destructor deletes both namespaces by name, and set_link takes one end down or
 * brings it up again with its default route.
 */
#include "murmel/transport/support/namespace_pair.h"

#include <unistd.h>

#include "tests/support/child_process.h"

namespace murmel_testkit {

using kelvane::test_support::run_command;

NamespacePair::NamespacePair() {
    // The process id goes into every namespace and interface name, so two test processes running
    // at once do not collide on names.
    const std::string tag = std::to_string(getpid());
    names_[0] = "kvmurmel_a" + tag;
    names_[1] = "kvmurmel_b" + tag;
    veth_[0] = "kva" + tag;
    veth_[1] = "kvb" + tag;
    const std::string address[2] = {"10.213.7.1/24", "10.213.7.2/24"};
    // `||` short-circuits, so the first failing command ends the chain and the later ones never
    // run. The namespaces already added are left to the destructor.
    if (!step({"ip", "netns", "add", names_[0]}) || !step({"ip", "netns", "add", names_[1]}) ||
        !step({"ip", "link", "add", veth_[0], "type", "veth", "peer", "name", veth_[1]})) {
        run_command({"ip", "link", "del", veth_[0]});
        return;
    }
    // Each end moves into its own namespace before it gets an address there; loopback is raised
    // too, and set_link(i, true) raises the end and adds its default route.
    for (int i = 0; i < 2; ++i) {
        if (!step({"ip", "link", "set", veth_[i], "netns", names_[i]}) ||
            !step({"ip", "-n", names_[i], "addr", "add", address[i], "dev", veth_[i]}) ||
            !step({"ip", "-n", names_[i], "link", "set", "lo", "up"}) || !set_link(i, true)) {
            run_command({"ip", "link", "del", veth_[i]});
            return;
        }
    }
    ok_ = true;
}

NamespacePair::~NamespacePair() {
    // Deleting a namespace deletes the veth end inside it, and with it the pair.
    for (const auto& name : names_) {
        if (!name.empty()) run_command({"ip", "netns", "del", name});
    }
}

bool NamespacePair::set_link(int i, bool up) {
    if (!up) return step({"ip", "-n", names_[i], "link", "set", veth_[i], "down"});
    return step({"ip", "-n", names_[i], "link", "set", veth_[i], "up"}) &&
           step({"ip", "-n", names_[i], "route", "replace", "default", "dev", veth_[i]});
}

// An exit status of 0 counts as success. Otherwise the argv words are appended with a trailing
// space each, so failed_step() reads like "ip netns add kvmurmel_a1234 ".
bool NamespacePair::step(const std::vector<std::string>& argv) {
    if (run_command(argv) == 0) return true;
    for (const auto& word : argv) failed_ += word + " ";
    return false;
}

}  // namespace murmel_testkit
