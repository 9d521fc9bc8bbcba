/*
 * Loads libcurl at run time and hands out a table of its functions. The first caller opens the
 * library, resolves each symbol and runs the global set-up; the outcome, table or error text,
 * stays in a static that later callers share.
 */
#include "http/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace vh::app {

namespace {

// libcurl's ABI name since 7.16; the package the program depends on ships it under this name.
constexpr const char* curl_soname = "libcurl.so.4";

struct Loaded {
    CurlLibrary table {};
    std::string error; // empty once loaded
};

// The cast takes its type from the target pointer, so a wrong declaration there goes undetected.
// Only the first missing name is kept in error: a later one leaves the text unchanged.
template <typename Function>
bool resolve(void* handle, const char* name, Function& out, std::string& error)
{
    out = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!out && error.empty())
        error = std::string("libcurl has no ") + name;
    return out != nullptr;
}

Loaded load()
{
    Loaded loaded;
    // Never closed: transfers may run until exit, and libcurl keeps global state for the whole process.
    void* handle = ::dlopen(curl_soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        loaded.error = std::string("could not load libcurl: ") + (why ? why : curl_soname);
        return loaded;
    }
    CURLcode (*global_init)(long) = nullptr;
    CurlLibrary& t = loaded.table;
    std::string& e = loaded.error;
    resolve(handle, "curl_global_init", global_init, e);
    resolve(handle, "curl_easy_init", t.easy_init, e);
    resolve(handle, "curl_easy_setopt", t.easy_setopt, e);
    resolve(handle, "curl_easy_perform", t.easy_perform, e);
    resolve(handle, "curl_easy_getinfo", t.easy_getinfo, e);
    resolve(handle, "curl_easy_cleanup", t.easy_cleanup, e);
    resolve(handle, "curl_easy_strerror", t.easy_strerror, e);
    resolve(handle, "curl_slist_append", t.slist_append, e);
    resolve(handle, "curl_slist_free_all", t.slist_free_all, e);
    // Checked before the first call through a resolved pointer, since global_init or easy_strerror
    // could be null.
    if (!e.empty())
        return loaded;
    if (CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
        e = std::string("could not set up libcurl: ") + t.easy_strerror(rc);
    return loaded;
}

} // namespace

Result<const CurlLibrary*> curl_library()
{
    static std::once_flag once;
    static Loaded loaded;
    // A failed load also counts as done, so it is not tried again and each later call returns the
    // same error.
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.error.empty())
        return fail(loaded.error, ErrorKind::Unsupported);
    return &loaded.table;
}

} // namespace vh::app
