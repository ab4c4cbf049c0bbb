#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace delivery::http {

// What curl reported about a transfer that failed: its result code, the certificate check's
// result (OpenSSL's X509_V_* number, 0 when the chain was fine) and its error text.
struct CurlFailure {
    int code = 0;
    long verifyResult = 0;
    std::string_view curlText;
};

// The error line for a failure in TLS, naming what failed (unknown issuer, host name, expiry,
// protocol version) for `host`, the host of the URL we asked for; nothing when the failure is
// not TLS's. The line never quotes the peer: curl's own text may carry names from the peer's
// certificate, so it is only matched against, never copied.
std::optional<std::string> describeTlsFailure(const CurlFailure& failure, std::string_view host);

}  // namespace delivery::http
