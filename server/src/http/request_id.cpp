#include "http/request_id.h"

#include <array>
#include <cstdint>
#include <random>

#include "http/client_address.h"

namespace delivery {

namespace {

constexpr std::size_t kMaxIdLength = 64;

bool isPlainToken(std::string_view text) {
    if (text.empty() || text.size() > kMaxIdLength) return false;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

std::string newRequestId() {
    // One generator per thread, seeded from the system's randomness: ids of several instances
    // never repeat one another's in practice, and no thread waits on another for one.
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id(32, '0');
    for (std::size_t half = 0; half < 2; ++half) {
        std::uint64_t bits = generator();
        for (std::size_t i = 0; i < 16; ++i, bits >>= 4) id[half * 16 + i] = kHex[bits & 0xf];
    }
    return id;
}

std::string requestIdOf(std::string_view peerAddress, const Headers& headers,
                        const std::vector<std::string>& trustedProxies) {
    if (isTrustedProxy(peerAddress, trustedProxies)) {
        const std::string* given = headers.find("X-Request-ID");
        if (given && isPlainToken(*given)) return *given;
    }
    return newRequestId();
}

}  // namespace delivery
