// A loopback server for the update tests that no well-behaved server would be: it stalls, trickles, redirects.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vh::update::test {

// Answers each connection with `serve(fd)` after reading the request's head.
class RawServer {
public:
    explicit RawServer(std::function<void(int fd, const std::atomic<bool>& stop)> serve) : m_serve(std::move(serve))
    {
        // The descriptor is close-on-exec so that child processes started by the tests do not
        // inherit the listening socket.
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the system picks a free one; getsockname then reads it back for
        // the URLs.
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(::listen(m_listen, 4), 0);
        EXPECT_EQ(::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        m_port = ntohs(addr.sin_port);
        // Started last, because run needs the listening socket.
        m_thread = std::thread([this] { run(); });
    }
    ~RawServer()
    {
        // Set before the join, so that a serve function which polls stop can return; shutdown
        // wakes a thread blocked in accept. The socket is closed only after the join, while no
        // thread can still be using its number.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string url() const { return base_url() + "/vornhale-setup.run"; }

    // Whether the client has closed its end (or the server is stopping), waiting up to `ms`.
    static bool client_gone(int fd, int ms)
    {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, ms) <= 0)
            return false;
        // A readable socket may hold data or an end of stream. Data costs one byte and means the
        // client is still there; zero or an error means it has gone.
        char c;
        return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
    }

private:
    void run()
    {
        while (!m_stop) {
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::string head;
            char buf[1024];
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
                if (n <= 0)
                    break;
                head.append(buf, size_t(n));
            }
            // Connections are handled one at a time, so the next waits until serve returns. The
            // descriptor is closed here, not by serve.
            m_serve(fd, m_stop);
            ::close(fd);
        }
    }

    std::function<void(int, const std::atomic<bool>&)> m_serve;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

inline bool send_text(int fd, std::string_view text)
{
    // Without MSG_NOSIGNAL, writing to a client that hung up would raise SIGPIPE and end the test
    // process. A partial send counts as failure.
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

} // namespace vh::update::test

