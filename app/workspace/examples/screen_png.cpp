// Saves what the X server shows as a PNG, for the real-window journeys' screenshots (the display has no other
// capture tool). Usage: screen_png OUT.png
#include "app/shots/programs.h"
#include "ui/app.h"
#include "ui/screen_capture.h"

#include <cstdio>
#include <string>

int screen_png_main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen_png OUT.png\n");
        return 2;
    }
    std::string path = argv[1];
    bool saved = false;
    vh::ui::App::run([&](vh::ui::App& app) {
        saved = vh::ui::save_screen_png(path);
        app.quit();
    });
    if (!saved)
        std::fprintf(stderr, "screen_png: could not save %s\n", path.c_str());
    return saved ? 0 : 1;
}
