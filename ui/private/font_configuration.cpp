#include "ui/font_configuration.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <thread>

namespace vh::ui {

namespace {

struct FontConfigurationRead {
    std::mutex mutex;
    std::thread reader;
    bool done { false };

    // A program that quits before its first text still lets the read end before the process does.
    ~FontConfigurationRead()
    {
        if (reader.joinable())
            reader.join();
    }
};

FontConfigurationRead& font_configuration_read()
{
    static FontConfigurationRead read;
    return read;
}

} // namespace

void start_reading_font_configuration()
{
    auto& read = font_configuration_read();
    std::lock_guard lock(read.mutex);
    if (read.done || read.reader.joinable())
        return;
    read.reader = std::thread([] { FcInit(); });
}

void wait_for_font_configuration()
{
    auto& read = font_configuration_read();
    std::lock_guard lock(read.mutex);
    if (read.done)
        return;
    // Two first uses at once would each read the whole configuration and keep one.
    if (read.reader.joinable())
        read.reader.join();
    else
        FcInit();
    read.done = true;
}

} // namespace vh::ui
