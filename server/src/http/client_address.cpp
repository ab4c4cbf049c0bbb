#include "http/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace delivery {

namespace {

constexpr unsigned char kV4Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// A hop that is no address is kept as text, but only so much of it: it names a throttle bucket
// and appears in the access log.
constexpr size_t kMaxOpaqueHopBytes = 64;

bool isPort(std::string_view text) {
    if (text.empty() || text.size() > 5) return false;
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && port <= 65535;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Printable ASCII only, so that whatever a proxy wrote cannot split or colour a log line.
std::string opaqueHop(std::string_view hop) {
    std::string key = "[";
    for (const char c : hop.substr(0, kMaxOpaqueHopBytes)) {
        key += (c > ' ' && c < 0x7f && c != '[' && c != ']') ? c : '?';
    }
    key += ']';
    return key;
}

}  // namespace

std::string canonicalAddress(std::string_view text) {
    const std::string terminated(text);
    char out[INET6_ADDRSTRLEN] = {};
    unsigned char raw[16];
    if (inet_pton(AF_INET, terminated.c_str(), raw) == 1) {
        return inet_ntop(AF_INET, raw, out, sizeof out) ? out : "";
    }
    if (inet_pton(AF_INET6, terminated.c_str(), raw) == 1) {
        // An IPv4 peer on a dual-stack socket arrives as ::ffff:a.b.c.d.
        if (std::equal(kV4Mapped, kV4Mapped + 12, raw)) {
            return inet_ntop(AF_INET, raw + 12, out, sizeof out) ? out : "";
        }
        return inet_ntop(AF_INET6, raw, out, sizeof out) ? out : "";
    }
    return {};
}

std::string canonicalHop(std::string_view hop) {
    if (hop.size() > INET6_ADDRSTRLEN + 8) return {};
    if (!hop.empty() && hop.front() == '[') {
        const size_t close = hop.find(']');
        if (close == std::string_view::npos) return {};
        const std::string_view rest = hop.substr(close + 1);
        if (!rest.empty() && !(rest.front() == ':' && isPort(rest.substr(1)))) return {};
        const std::string_view inside = hop.substr(1, close - 1);
        // Only IPv6 goes in brackets.
        if (inside.find(':') == std::string_view::npos) return {};
        return canonicalAddress(inside);
    }
    if (std::string address = canonicalAddress(hop); !address.empty()) return address;
    // An IPv4 address with a port has exactly one colon; a bare IPv6 address has several and
    // was taken above.
    const size_t colon = hop.find(':');
    if (colon == std::string_view::npos || hop.find(':', colon + 1) != std::string_view::npos) {
        return {};
    }
    if (!isPort(hop.substr(colon + 1))) return {};
    const std::string_view host = hop.substr(0, colon);
    const std::string terminated(host);
    unsigned char raw[4];
    if (inet_pton(AF_INET, terminated.c_str(), raw) != 1) return {};
    return canonicalAddress(host);
}

bool isTrustedProxy(std::string_view peerAddress, const std::vector<std::string>& trustedProxies) {
    std::string peer = canonicalAddress(peerAddress);
    if (peer.empty()) peer = std::string(peerAddress);
    return std::find(trustedProxies.begin(), trustedProxies.end(), peer) != trustedProxies.end();
}

std::string clientAddressOf(std::string_view peerAddress, const Headers& headers,
                            const std::vector<std::string>& trustedProxies) {
    std::string peer = canonicalAddress(peerAddress);
    if (peer.empty()) peer = std::string(peerAddress);
    if (!isTrustedProxy(peer, trustedProxies)) return peer;
    // Several X-Forwarded-For fields read as one list; the proxy appends to the last.
    bool sawHop = false;
    std::string_view lastHop;
    for (const auto& [name, value] : headers) {
        if (!equalsIgnoringAsciiCase(name, "X-Forwarded-For")) continue;
        std::string_view hop(value);
        if (const size_t comma = hop.rfind(','); comma != std::string_view::npos) {
            hop.remove_prefix(comma + 1);
        }
        lastHop = trimmed(hop);
        sawHop = true;
    }
    if (!sawHop) return peer;
    std::string client = canonicalHop(lastHop);
    return client.empty() ? opaqueHop(lastHop) : client;
}

std::string clientNetworkOf(std::string_view clientAddress) {
    const std::string terminated(clientAddress);
    unsigned char raw[16];
    if (clientAddress.find(':') == std::string_view::npos ||
        inet_pton(AF_INET6, terminated.c_str(), raw) != 1) {
        return std::string(clientAddress);
    }
    std::memset(raw + 8, 0, 8);
    char out[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET6, raw, out, sizeof out)) return std::string(clientAddress);
    return std::string(out) + "/64";
}

}  // namespace delivery
