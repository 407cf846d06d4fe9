#pragma once
// What the end-to-end benchmarks read off kelvane-devhost processes and the
// loopback baselines they are compared with in the same run.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace murmel_bench {

// "shown after N frames (X s): ..." / "gone after ...", the last such line.
struct WaitResult {
    int frames = 0;
    double seconds = 0.0;
};
std::optional<WaitResult> wait_result(const std::optional<std::vector<std::string>>& lines);

// The newest child process of this one whose name is `comm` (0: none).
pid_t child_named(const std::string& comm);
// Resident memory in KiB (VmRSS) and open descriptors of a process; -1 when unknown.
long resident_kib(pid_t pid);
long open_descriptors(pid_t pid);
// A process's CPU time so far, user and system, in milliseconds; 0 when unknown.
double cpu_ms(pid_t pid);

// Loopback baselines: the median round trip of a 200-byte message over TCP,
// in milliseconds, and the rate at which `bytes` cross one TCP connection, in
// bytes a second.
double tcp_round_trip_ms(int rounds);
double tcp_throughput(size_t bytes);

// Runs the benchmarks the command line names, in a network namespace of the
// process's own when the system allows one (announces then reach no other
// host), else on this machine's loopback with a note saying so.
int run_in_private_network(int argc, char** argv);

}  // namespace murmel_bench
