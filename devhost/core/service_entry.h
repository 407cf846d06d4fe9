#pragma once
#include <initializer_list>
#include <memory>
#include <vector>

#include "devhost/services/service.h"
#include "kelvane/plugin_api.h"

namespace kelvane::devhost {

class HostProfile;
struct HostOptions;

// Fills a group of host-table entries.
using OpsInstaller = void (*)(KelvaneHostTable& table);

// One line of a service catalogue: how to make a service for a new host (null
// for operations that keep no state of their own) and the operations that reach it.
struct ServiceEntry {
    std::unique_ptr<Service> (*make)(const HostOptions& options, const HostProfile& profile) = nullptr;
    std::vector<OpsInstaller> ops;
};

// A service made with its default constructor.
template <class S>
ServiceEntry service_entry(std::initializer_list<OpsInstaller> ops) {
    return ServiceEntry{
        [](const HostOptions&, const HostProfile&) -> std::unique_ptr<Service> { return std::make_unique<S>(); }, ops};
}

// What a host offers: every service and every group of operations, in start
// order. The host is handed one when it is made (the whole one is
// devhost/ops/service_catalogue.h), since the operations stand above it.
using ServiceCatalogue = std::vector<ServiceEntry>;

}  // namespace kelvane::devhost
