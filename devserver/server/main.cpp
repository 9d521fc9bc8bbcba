// vornhale-devserver: the reference server of the service's API on 127.0.0.1.
//   --port P          port to listen on (0 or absent: a free one)
//   --data DIR        folder of the SQLite file and the avatars (default: ./devserver-data)
//   --admin-token T   token of the admin routes (default: random, printed)
//   --releases DIR    folder whose files are the latest release's assets (default: <data>/releases)
// Prints "listening on 127.0.0.1:<port>" and "admin token: <token>" once it accepts connections.
#include "devserver/server/dev_server.h"
#include "devserver/server/release_routes.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: vornhale-devserver [--port P] [--data DIR] [--admin-token T] [--releases DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // SIGTERM and SIGINT are taken by one thread with sigwait, never by a handler: stopping the HTTP server is not
    // async-signal-safe. They are blocked before any thread starts so every thread inherits the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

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
    std::atomic<bool> finished { false };
    auto* running = server->get();
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        // A stop that lands before the listener has started is lost, so keep asking until run() returns.
        while (!finished.load()) {
            running->stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::printf("listening on 127.0.0.1:%u\nadmin token: %s\n", *port, (*server)->admin_token().c_str());
    std::fflush(stdout);
    (*server)->run();
    finished.store(true);
    // Wakes the stopper when run() ended for another reason.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}
