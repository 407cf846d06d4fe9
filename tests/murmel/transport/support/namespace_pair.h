#pragma once
// Two network namespaces made for a test and joined by a veth pair, each with
// an address on 10.213.7.0/24 and a default route over its end, so that the
// real broadcast address can be tried where it reaches no real network. Needs
// root (`ip netns`); everything is removed when the object goes, also after a
// failed assertion.

#include <string>
#include <vector>

namespace murmel_testkit {

class NamespacePair {
public:
    NamespacePair();
    ~NamespacePair();
    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    bool ok() const { return ok_; }
    const std::string& failed_step() const { return failed_; }
    // Put before a program to run it in namespace 0 or 1.
    std::vector<std::string> exec_prefix(int i) const { return {"ip", "netns", "exec", names_[i]}; }
    // Takes namespace i's end of the pair down, or up again with its default
    // route back (the kernel drops the route with the link); false when a
    // step failed.
    bool set_link(int i, bool up);

private:
    bool step(const std::vector<std::string>& argv);

    std::string names_[2];
    std::string veth_[2];
    std::string failed_;
    bool ok_ = false;
};

}  // namespace murmel_testkit
