/*
 * Reads what the end-to-end benchmarks report about running processes from /proc on Linux, and
 * measures the loopback TCP baselines set beside those figures. Each /proc reader parses one
 * pseudo-file per call and returns a sentinel (0 or -1) instead of failing, so a process that has
 * exited yields a value rather than an error. Each TCP baseline makes a fresh connected socket
 * pair through tcp_pair, measures over it and closes both ends before returning.
 * run_in_private_network tries to move the process into a network of its own, then hands the
 * command line to the benchmark library either way.
 */
#include "bench_hosts.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "murmel/e2e/private_network.h"

namespace murmel_bench {

std::optional<WaitResult> wait_result(const std::optional<std::vector<std::string>>& lines) {
    if (!lines) return std::nullopt;
    const std::regex shape(R"(^(shown|gone) after (\d+) frames \(([0-9.]+) s\))");
    for (auto it = lines->rbegin(); it != lines->rend(); ++it) {
        std::smatch m;
        if (std::regex_search(*it, m, shape)) return WaitResult{std::stoi(m[2]), std::stod(m[3])};
    }
    return std::nullopt;
}

namespace {

// A file that cannot be opened reads as an empty string, which the callers below treat as no data.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

pid_t child_named(const std::string& comm) {
    pid_t best = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
        // The command name sits in brackets and may itself contain ')' or spaces, so the last ')'
        // marks where the numeric fields begin.
        const size_t close = stat.rfind(')');
        const size_t open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        // The kernel keeps only the first 15 characters of a command name, so the wanted name is
        // cut to match. Among matching children the highest pid is kept.
        if (ppid == getpid() && stat.substr(open + 1, close - open - 1) == comm.substr(0, 15))
            best = std::max(best, pid);
    }
    closedir(proc);
    return best;
}

long resident_kib(pid_t pid) {
    std::istringstream in(read_text("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line)) {
        // The line is "VmRSS:" followed by a padded number in kB; atol skips the padding and stops
        // at the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

long open_descriptors(pid_t pid) {
    DIR* fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (fds == nullptr) return -1;
    long n = 0;
    while (dirent* entry = readdir(fds)) n += entry->d_name[0] != '.' ? 1 : 0;
    closedir(fds);
    return n;
}

double cpu_ms(pid_t pid) {
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // After the name: state, then twelve fields before utime and stime.
    if (std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
        return 0;
    // utime and stime count clock ticks: 250 ticks at 100 ticks a second give 2500 ms.
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

namespace {

// A connected pair of loopback TCP sockets.
bool tcp_pair(int& a, int& b) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is left at zero so the kernel picks a free loopback port, which getsockname writes
    // back into addr for the connect below.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (listener >= 0) close(listener);
        return false;
    }
    a = socket(AF_INET, SOCK_STREAM, 0);
    // connect completes against the listen backlog before accept is called, so one thread can make
    // both ends.
    const bool ok = a >= 0 && connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    b = ok ? accept(listener, nullptr, nullptr) : -1;
    close(listener);
    const int one = 1;
    // Turning off Nagle's algorithm sends each small message at once instead of holding it for
    // more data, which would inflate the round trips.
    if (a >= 0) setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (b >= 0) setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return ok && b >= 0;
}

bool read_all(int fd, char* data, size_t size) {
    while (size > 0) {
        // read may return fewer bytes than asked for, hence the loop; end of stream or an error
        // returns false.
        const ssize_t n = read(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

double tcp_round_trip_ms(int rounds) {
    int a = -1, b = -1;
    if (!tcp_pair(a, b)) return 0.0;
    std::vector<double> times;
    char message[200] = {};
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // One round sends 200 bytes from a to b and echoes them back. The first failed step ends
        // the loop and keeps the rounds already timed.
        if (write(a, message, sizeof message) != sizeof message || !read_all(b, message, sizeof message) ||
            write(b, message, sizeof message) != sizeof message || !read_all(a, message, sizeof message))
            break;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    close(a);
    close(b);
    if (times.empty()) return 0.0;
    // The median: of 200 sorted times, index 100 is returned.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double tcp_throughput(size_t bytes) {
    int a = -1, b = -1;
    if (!tcp_pair(a, b)) return 0.0;
    const auto start = std::chrono::steady_clock::now();
    // The reader drains b while this thread writes; without it the writer would block for good
    // once the socket buffers fill.
    std::thread reader([&] {
        std::vector<char> buffer(1 << 16);
        size_t left = bytes;
        while (left > 0) {
            const ssize_t n = read(b, buffer.data(), std::min(left, buffer.size()));
            if (n <= 0) break;
            left -= static_cast<size_t>(n);
        }
    });
    // 49152-byte writes, the chunk size e2e_bench also uses for its pump limit.
    std::vector<char> chunk(49152, 'x');
    size_t sent = 0;
    while (sent < bytes) {
        const ssize_t n = write(a, chunk.data(), std::min(chunk.size(), bytes - sent));
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    // The clock stops only once the reader has taken every byte or stopped, so the time covers
    // delivery and not just queuing.
    reader.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(a);
    close(b);
    return seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0;
}

int run_in_private_network(int argc, char** argv) {
    std::string why;
    if (!murmel_e2e::enter_private_network(&why))
        std::fprintf(stderr, "note: on this machine's loopback (%s)\n", why.c_str());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace murmel_bench
