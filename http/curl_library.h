// libcurl, opened on the first transfer instead of at start-up: it and the libraries it brings (TLS, Kerberos, LDAP,
// compression) are a third of the program's libraries and cost every start about 10 ms in the dynamic loader, for
// requests that never happen before the first frame. Every libcurl user of the program calls through this table.
#pragma once

#include "base/result.h"

#include <curl/curl.h>

namespace vh::app {

struct CurlLibrary {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

// The loaded library, with curl_global_init already run once; or why it could not be loaded. Safe from any thread:
// the first call loads it, later ones return the same table (or the same error).
Result<const CurlLibrary*> curl_library();

} // namespace vh::app
