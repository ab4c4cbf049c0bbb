// What curl's choice of certificate authorities costs each call, on calls made as the client
// makes them (a new easy handle and connection each, one multi handle, TLS sessions shared).
// Usage: bench-tls-ca-store <https URL> <calls> <CA file>
// For each way of naming the authorities prints the median time of all calls but the first, in
// microseconds, and whether the calls were verified:
//   curl-default      curl's bundle and directory (Debian: the same store twice);
//   bundle-only       the bundle alone, which curl keeps parsed in the multi handle (the client
//                     without EXTRA_CA_FILE);
//   extra+directory   the CA file and curl's directory (the client with EXTRA_CA_FILE);
//   extra-only        the CA file alone.
// The first two fail verification against a server of a private CA, after the authorities
// are loaded: their time still shows what loading them costs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <curl/curl.h>

namespace {

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

struct Result {
    double medianMicros = 0;
    CURLcode last = CURLE_OK;
};

Result run(const char* url, int calls, const char* caFile, bool dropDirectory) {
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    CURLM* multi = curl_multi_init();
    std::vector<double> times;
    Result result;
    for (int i = 0; i < calls; ++i) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        if (caFile) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile);
        if (dropDirectory) curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        const auto start = std::chrono::steady_clock::now();
        curl_multi_add_handle(multi, easy);
        for (int running = 1; running;) {
            curl_multi_perform(multi, &running);
            if (running) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) result.last = msg->data.result;
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        if (i > 0) times.push_back(took.count());
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    curl_share_cleanup(share);
    std::sort(times.begin(), times.end());
    result.medianMicros = times[times.size() / 2];
    return result;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <https URL> <calls> <CA file>\n", argv[0]);
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int calls = std::max(2, std::atoi(argv[2]));
    struct Variant {
        const char* name;
        const char* caFile;
        bool dropDirectory;
    };
    for (const Variant& v :
         {Variant{"curl-default", nullptr, false}, Variant{"bundle-only", nullptr, true},
          Variant{"extra+directory", argv[3], false}, Variant{"extra-only", argv[3], true}}) {
        const Result r = run(argv[1], calls, v.caFile, v.dropDirectory);
        std::printf("variant=%s median_us=%.0f verified=%s\n", v.name, r.medianMicros,
                    r.last == CURLE_OK ? "yes" : "no");
    }
    curl_global_cleanup();
    return 0;
}
