#include "platform/lazy_link/lazy_library.h"

#include "base/check.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

// One lock for every library: first calls are rare, and dlopen serialises on its own lock anyway.
std::mutex& resolve_mutex()
{
    static std::mutex m;
    return m;
}

} // namespace

extern "C" void* vh_lazy_resolve(vh::platform::LazyLibrary* library, uint32_t index)
{
    vh::check(index < library->count, "a stub of another library passed its own index");
    std::lock_guard lock(resolve_mutex());
    void*& target = library->targets[index];
    if (void* known = __atomic_load_n(&target, __ATOMIC_ACQUIRE))
        return known;
    // Never closed: the library's functions stay in use until exit. RTLD_NOW: any function it lacks fails here, once.
    void* handle = ::dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        vh::fatal(std::string("could not load ") + library->soname + ": " + (why ? why : "unknown error"));
    }
    const char* name = library->names + library->offsets[index];
    void* found = ::dlsym(handle, name);
    if (!found)
        vh::fatal(std::string(library->soname) + " has no function " + name);
    // The stubs read the address without the lock: it is published whole, after the library is ready.
    __atomic_store_n(&target, found, __ATOMIC_RELEASE);
    return found;
}
