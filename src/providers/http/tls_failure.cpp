/*
 * Turns a failed transfer into an error line with wording of its own. The curl result code picks
 * the case; a failed peer verification is split further by OpenSSL's check result. Where code and
 * result are too coarse, curl's error text is searched for known phrases. Codes without a case
 * here yield nothing, which leaves the wording to the caller.
 */
#include "tls_failure.h"

#include "curl_library_internal.h"

#include "text/ascii_case.h"

namespace delivery::http {
namespace {

// OpenSSL's certificate check results (X509_V_ERR_*), as curl hands them on.
enum VerifyResult : long {
    kOk = 0,
    kUnspecified = 1,
    kUnableToGetIssuer = 2,
    kNotYetValid = 9,
    kExpired = 10,
    kSelfSignedLeaf = 18,
    kSelfSignedInChain = 19,
    kUnableToGetIssuerLocally = 20,
    kUnableToVerifyLeaf = 21,
    kHostNameMismatch = 62,
    kIpAddressMismatch = 64,
};

// Only curlText is lower-cased, so `what` must be given in lower case or it can never match.
bool mentions(std::string_view curlText, std::string_view what) {
    return text::asciiLower(curlText).find(what) != std::string::npos;
}

// `why` goes into the line as it is, so callers pass a fixed phrase, a number or
// curl_easy_strerror()'s text, never curlText.
std::string certificateRefused(std::string_view host, std::string_view why) {
    return "TLS certificate of " + std::string(host) + " refused: " + std::string(why);
}

// Called once curl has refused the peer, so each branch words a refusal: 10 gives "expired", and a
// number not listed, say 23, gives "verification error 23".
std::string verificationFailure(long verifyResult, std::string_view curlText,
                                std::string_view host) {
    switch (verifyResult) {
        case kHostNameMismatch:
        case kIpAddressMismatch:
            return certificateRefused(host, "not issued for that host name");
        case kUnableToGetIssuer:
        case kSelfSignedLeaf:
        case kSelfSignedInChain:
        case kUnableToGetIssuerLocally:
        case kUnableToVerifyLeaf:
            return certificateRefused(host, "unknown issuer (no trusted certificate authority)");
        case kExpired:
            return certificateRefused(host, "expired");
        case kNotYetValid:
            return certificateRefused(host, "not valid yet");
        // Zero is no success here, as curl has already failed the transfer; only its text can
        // still tell a wrong host name from another cause.
        case kOk:
        case kUnspecified:
            // curl checks the host name itself, after the chain, and leaves the result as it
            // was before the check (unspecified) when the name does not match.
            if (mentions(curlText, "target host name"))
                return certificateRefused(host, "not issued for that host name");
            return certificateRefused(host, "not accepted");
        default:
            return certificateRefused(host, "verification error " + std::to_string(verifyResult));
    }
}

}  // namespace

std::optional<std::string> describeTlsFailure(const CurlFailure& failure, std::string_view host) {
    const std::string at(host);
    switch (failure.code) {
        case CURLE_PEER_FAILED_VERIFICATION:
            return verificationFailure(failure.verifyResult, failure.curlText, host);
        // Names no host, since this is about loading the certificate authorities on our side,
        // whichever server was asked.
        case CURLE_SSL_CACERT_BADFILE:
            return "TLS: the trusted certificate authorities could not be loaded";
        case CURLE_SSL_CONNECT_ERROR:
            // OpenSSL's reasons, written by our side of the handshake.
            if (mentions(failure.curlText, "unsupported protocol") ||
                mentions(failure.curlText, "protocol version")) {
                return "TLS connection to " + at +
                       " refused: the server offers no TLS version of 1.2 or later";
            }
            // A peer that answers in plain text, such as an http server on that port, has its
            // first bytes read as a TLS record header, where they make an impossible version or
            // length.
            if (mentions(failure.curlText, "wrong version number") ||
                mentions(failure.curlText, "packet length too long")) {
                return "TLS connection to " + at + " failed: the server does not answer in TLS";
            }
            // Reached when no phrase matched; curl's text is left out because it may quote the
            // peer.
            return "TLS connection to " + at + " failed: handshake error";
        case CURLE_SSL_CIPHER:
            return "TLS connection to " + at + " failed: no cipher in common";
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            // curl_easy_strerror() gives a constant text for each code, so unlike curlText it
            // holds nothing from the peer. The cast is needed because CurlFailure keeps the code
            // as an int.
            return certificateRefused(host,
                                      curlApi().easy_strerror(static_cast<CURLcode>(failure.code)));
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CLIENTCERT:
            return "TLS connection to " + at +
                   " failed: " + curlApi().easy_strerror(static_cast<CURLcode>(failure.code));
        default:
            // A timeout or a refused connection ends here, for example.
            return std::nullopt;
    }
}

}  // namespace delivery::http
