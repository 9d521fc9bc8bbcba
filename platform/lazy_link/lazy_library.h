// A shared library that the program links through stubs instead of through the dynamic loader: it is opened on the
// first call of any of its functions, so the loader neither opens it nor binds its symbols before the first frame.
// cmake/lazy_libraries.cmake generates the stubs and one LazyLibrary for each such library.
#pragma once

#include <cstdint>

namespace vh::platform {

struct LazyLibrary {
    const char* soname;
    const char* names;        // the functions' names, each ended by a NUL
    const uint32_t* offsets;  // where each function's name starts in `names`
    uint32_t count;
    void** targets;           // the functions' addresses, filled on each one's first call
};

} // namespace vh::platform

// Called by a stub on its function's first call: the function's address (the library is opened on the first call of
// any of them). A library or function that cannot be found is fatal, as it was for the loader.
extern "C" void* vh_lazy_resolve(vh::platform::LazyLibrary* library, uint32_t index);
