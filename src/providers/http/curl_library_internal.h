#pragma once

#include <QFuture>

#include <curl/curl.h>

namespace delivery::http {

// libcurl, loaded when the first request needs it instead of with the program: linked, it and
// the libraries it brings (TLS, Kerberos, LDAP, SSH, IDN...) would be mapped and relocated
// before main() and add about a fifth to the time the client takes to its first frame.
//
// The entry points the HTTP layer calls, resolved once; loaded, the library stays for the
// process. Called through these pointers, curl_easy_setopt() is not type-checked as the header's
// macro checks it: a long option takes a long (cast constants and enumerators), a pointer
// option a pointer. Only the library the build was made for is loaded: on Linux by its ABI's soname
// from the system's library path, as the dynamic linker would find it; on Windows from the
// application's own folder, never from the search path (where another DLL of that name could
// stand).
struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_setopt) multi_setopt;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_socket_action) multi_socket_action;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_strerror) multi_strerror;
    decltype(&::curl_share_init) share_init;
    decltype(&::curl_share_cleanup) share_cleanup;
    decltype(&::curl_share_setopt) share_setopt;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_free) free;

    // The library, loaded and initialised on the calling thread if it is not yet. Throws
    // TransportError when it cannot be loaded, lacks an entry point or is older than the
    // headers the client was built with.
    static const CurlLibrary& get();
    // Whether get() answers at once.
    static bool isLoaded();
    // Loads it on a thread of its own, once for the process; the future ends when get() answers
    // at once, or with the error get() would throw.
    static QFuture<void> loadInBackground();
};

// Shorthand for CurlLibrary::get().
inline const CurlLibrary& curlApi() { return CurlLibrary::get(); }

}  // namespace delivery::http
