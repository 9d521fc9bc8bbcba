// vornhale-devserver: the reference server of the service's API on 127.0.0.1.
//   --port P          port to listen on (0 or absent: a free one)
//   --data DIR        folder of the SQLite file and the avatars (default: ./devserver-data)
//   --admin-token T   token of the admin routes (default: random, printed)
//   --releases DIR    folder whose files are the latest release's assets (default: <data>/releases)
// Prints "listening on 127.0.0.1:<port>" and "admin token: <token>" once it accepts connections.
#include "devserver/server/dev_server.h"
#include "devserver/server/release_routes.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

vh::devserver::DevServer* g_server = nullptr;

void on_signal(int)
{
    if (g_server)
        g_server->stop();
}

int usage()
{
    std::fprintf(stderr, "usage: vornhale-devserver [--port P] [--data DIR] [--admin-token T] [--releases DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    vh::devserver::Options options;
    options.data_dir = "devserver-data";
    std::string releases_dir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        std::string value = argv[++i];
        if (arg == "--port") {
            char* end = nullptr;
            long port = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || port < 0 || port > 65535)
                return usage();
            options.port = static_cast<uint16_t>(port);
        } else if (arg == "--data") {
            options.data_dir = value;
        } else if (arg == "--admin-token") {
            options.admin_token = value;
        } else if (arg == "--releases") {
            releases_dir = value;
        } else {
            return usage();
        }
    }
    auto server = vh::devserver::DevServer::create(options);
    if (!server) {
        std::fprintf(stderr, "vornhale-devserver: %s\n", server.error().to_string().c_str());
        return 1;
    }
    vh::devserver::register_release_routes(**server, releases_dir.empty() ? options.data_dir / "releases"
                                                                          : std::filesystem::path(releases_dir));
    auto port = (*server)->bind();
    if (!port) {
        std::fprintf(stderr, "vornhale-devserver: %s\n", port.error().to_string().c_str());
        return 1;
    }
    g_server = server->get();
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    std::printf("listening on 127.0.0.1:%u\nadmin token: %s\n", *port, (*server)->admin_token().c_str());
    std::fflush(stdout);
    (*server)->run();
    g_server = nullptr;
    return 0;
}
