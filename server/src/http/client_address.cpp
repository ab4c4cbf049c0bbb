#include "http/client_address.h"

#include <arpa/inet.h>

#include <algorithm>

namespace delivery {

std::string canonicalAddress(std::string_view text) {
    const std::string terminated(text);
    char out[INET6_ADDRSTRLEN] = {};
    unsigned char raw[16];
    if (inet_pton(AF_INET, terminated.c_str(), raw) == 1) {
        return inet_ntop(AF_INET, raw, out, sizeof out) ? out : "";
    }
    if (inet_pton(AF_INET6, terminated.c_str(), raw) == 1) {
        // An IPv4 peer on a dual-stack socket arrives as ::ffff:a.b.c.d.
        static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::equal(kMapped, kMapped + 12, raw)) {
            return inet_ntop(AF_INET, raw + 12, out, sizeof out) ? out : "";
        }
        return inet_ntop(AF_INET6, raw, out, sizeof out) ? out : "";
    }
    return {};
}

std::string clientAddressOf(std::string_view peerAddress, const Headers& headers,
                            const std::vector<std::string>& trustedProxies) {
    std::string peer = canonicalAddress(peerAddress);
    if (peer.empty()) peer = std::string(peerAddress);
    if (std::find(trustedProxies.begin(), trustedProxies.end(), peer) == trustedProxies.end()) {
        return peer;
    }
    // Several X-Forwarded-For fields read as one list; the proxy appends to the last.
    std::string lastHop;
    for (const auto& [name, value] : headers) {
        if (!equalsIgnoringAsciiCase(name, "X-Forwarded-For")) continue;
        const size_t comma = value.rfind(',');
        std::string_view hop(value);
        if (comma != std::string::npos) hop.remove_prefix(comma + 1);
        while (!hop.empty() && (hop.front() == ' ' || hop.front() == '\t')) hop.remove_prefix(1);
        while (!hop.empty() && (hop.back() == ' ' || hop.back() == '\t')) hop.remove_suffix(1);
        lastHop = std::string(hop);
    }
    const std::string client = canonicalAddress(lastHop);
    return client.empty() ? peer : client;
}

}  // namespace delivery
