/*
 * Supplies the 32-byte seed the test identity is built from. fresh_seed draws one from the random
 * source; load_or_create_seed reads a stored seed as hex or, when the file cannot be opened, draws
 * one and writes it in a file only the owner can read. Every failure returns none, and the caller
 * then prints an error.
 */
#include "tests/murmel/transport/endpoint/seed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "murmel/protocol/crypto.h"
#include "murmel/protocol/random.h"

namespace murmel_endpoint {

namespace murmel = kelvane::plugin::murmel;

std::optional<std::array<uint8_t, 32>> fresh_seed() {
    std::array<uint8_t, 32> seed{};
    if (!murmel::random_seed32(seed)) return std::nullopt;
    return seed;
}

std::optional<std::array<uint8_t, 32>> load_or_create_seed(const std::string& path) {
    std::ifstream in(path);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        std::string hex = text.str();
        while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' ')) hex.pop_back();
        std::array<uint8_t, 32> seed{};
        // The text must decode into exactly the 32 seed bytes or the load fails.
        if (!murmel::hex_decode(hex, seed.data(), seed.size())) return std::nullopt;
        return seed;
    }
    auto seed = fresh_seed();
    if (!seed) return std::nullopt;
    // O_EXCL fails when the path already exists, so a file that exists but could not be read is
    // never overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    const std::string hex = murmel::hex_encode(seed->data(), seed->size()) + "\n";
    // A short write counts as failure, so a partial seed is never returned.
    const bool written = ::write(fd, hex.data(), hex.size()) == static_cast<ssize_t>(hex.size());
    ::close(fd);
    if (!written) return std::nullopt;
    return seed;
}

}  // namespace murmel_endpoint
