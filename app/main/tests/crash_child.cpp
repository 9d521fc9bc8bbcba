// Test helper: sets up logging and crash reporting like the program, then dies as argv[1] asks.
#include "app/main/crash_reporting.h"
#include "app/main/logging.h"
#include "base/check.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    vh::app::init_logging();
    vh::app::init_crash_reporting();
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "abort") == 0)
        std::abort();
    if (std::strcmp(mode, "segv") == 0) {
        volatile uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
    }
    if (std::strcmp(mode, "bus") == 0)
        std::raise(SIGBUS);
    if (std::strcmp(mode, "fatal") == 0)
        vh::fatal("broken invariant in the crash test");
    return 3;
}
