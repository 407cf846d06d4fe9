#pragma once
#include "devhost/core/service_entry.h"

namespace kelvane::devhost {

// Every service of the host and every group of operations, in start order:
// what a Host is made with (Host host(service_catalogue(), options)).
const ServiceCatalogue& service_catalogue();

}  // namespace kelvane::devhost
