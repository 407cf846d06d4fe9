// Sends a 50 MB file inline to /dev/null and runs `base64 -w 0` on the same
// file in the same iteration, so the result reads as a ratio that does not
// depend on the machine. Peak memory is each child's own maximum resident size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

constexpr size_t kFileBytes = 50u * 1024u * 1024u;

// The program sends only whole pictures: the file is a PNG whose filler sits
// in one ancillary chunk between IHDR and IEND (nothing checks the CRCs).
constexpr std::string_view kPngTail{"crc!\0\0\0\0IENDcrc!", 16};

std::string png_head() {
    const uint32_t filler = static_cast<uint32_t>(kFileBytes - 8 - 25 - 12 - 12);
    std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    head += std::string(13 + 4, '\x01');  // the header's fields and CRC
    for (int shift = 24; shift >= 0; shift -= 8) head += static_cast<char>(filler >> shift);
    head += "biGf";
    return head;
}

// The test file, made once per run in a folder of its own and removed at exit.
class BenchFile {
public:
    BenchFile() : dir_("vistrel-bench") {
        if (dir_.path().empty()) return;
        path_ = dir_.file("large.png");
        // Written in pieces: a child's peak memory counts the parent's from before
        // the child started its program, so this process stays small.
        std::ofstream file(path_, std::ios::binary);
        std::vector<char> piece(1u << 20);
        uint64_t state = 0x243F6A8885A308D3u;
        for (size_t written = 0; written < kFileBytes; written += piece.size()) {
            for (char& b : piece) {
                state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                b = static_cast<char>(state >> 56);
            }
            if (written == 0) std::memcpy(piece.data(), png_head().data(), png_head().size());
            if (written + piece.size() == kFileBytes) {
                std::memcpy(piece.data() + piece.size() - kPngTail.size(), kPngTail.data(), kPngTail.size());
            }
            file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        }
    }

    const std::string& path() const { return path_; }

private:
    kelvane::test_support::TempDir dir_;
    std::string path_;
};

struct ChildRun {
    double seconds = 0;
    double peak_mib = 0;
    bool ok = false;
};

// Runs a program with standard input and output on /dev/null.
ChildRun run_child(std::vector<std::string> args, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env_text(extra_env);
    for (char** entry = environ; *entry != nullptr; ++entry) env_text.emplace_back(*entry);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        struct rusage usage {};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

void BM_InlineTransfer50MB(benchmark::State& state) {
    static const BenchFile file;
    if (file.path().empty()) {
        state.SkipWithError("could not write the test file");
        return;
    }
    double vistrel_total = 0;
    double base64_total = 0;
    double vistrel_peak = 0;
    double base64_peak = 0;
    for (auto _ : state) {
        const ChildRun ours = run_child({VISTREL_PATH, "show", "--inline", file.path()}, {"TERM_PROGRAM=kelvane"});
        const ChildRun theirs = run_child({"base64", "-w", "0", file.path()}, {});
        if (!ours.ok || !theirs.ok) {
            state.SkipWithError("a child program failed");
            return;
        }
        state.SetIterationTime(ours.seconds);
        vistrel_total += ours.seconds;
        base64_total += theirs.seconds;
        vistrel_peak = std::max(vistrel_peak, ours.peak_mib);
        base64_peak = std::max(base64_peak, theirs.peak_mib);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["base64_s"] = base64_total / iterations;
    state.counters["ratio_vs_base64"] = vistrel_total / base64_total;  // time: below 1 is faster
    state.counters["speed_x_base64"] = base64_total / vistrel_total;   // speed: above 1 is faster
    state.counters["peak_MiB"] = vistrel_peak;
    state.counters["base64_peak_MiB"] = base64_peak;
}
BENCHMARK(BM_InlineTransfer50MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
