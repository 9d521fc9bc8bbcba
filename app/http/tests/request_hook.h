// A client for tests that forwards every request to the program's own client and, for the one request whose URL
// holds a given path, runs a step of the test on the sending thread before it is sent (the program has decided to
// send it) and another once it is answered, before the program sees the answer: the user switching account,
// locking or forgetting while a request is on its way, held there until that has happened.
#pragma once

#include "http/http_client.h"

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace vh::app::testing {

class RequestHook final : public HttpClient {
public:
    explicit RequestHook(std::shared_ptr<HttpClient> inner) : m_inner(std::move(inner)) {}

    // The next request whose URL holds `path` (and only it) runs `before` and then `after`; either may be empty.
    void hold(std::string path, std::function<void()> before, std::function<void()> after = {})
    {
        std::lock_guard lock(m_lock);
        m_path = std::move(path);
        m_before = std::move(before);
        m_after = std::move(after);
        m_armed = true;
    }
    // Whether the held request has not been sent yet.
    bool pending() const
    {
        std::lock_guard lock(m_lock);
        return m_armed;
    }

    std::string user_agent() const override { return m_inner->user_agent(); }
    std::future<Result<HttpResponse>> send(HttpRequest request) override
    {
        std::function<void()> before;
        std::function<void()> after;
        {
            std::lock_guard lock(m_lock);
            if (m_armed && request.url.find(m_path) != std::string::npos) {
                m_armed = false;
                before = std::exchange(m_before, {});
                after = std::exchange(m_after, {});
            } else {
                return m_inner->send(std::move(request));
            }
        }
        if (before)
            before();
        auto reply = m_inner->send(std::move(request)).get();
        if (after)
            after();
        std::promise<Result<HttpResponse>> ready;
        ready.set_value(std::move(reply));
        return ready.get_future();
    }
    Result<void> stream_get(HttpRequest request, const ChunkHandler& on_chunk, StreamOptions options) override
    {
        return m_inner->stream_get(std::move(request), on_chunk, options);
    }

private:
    std::shared_ptr<HttpClient> m_inner;
    mutable std::mutex m_lock;
    bool m_armed = false;
    std::string m_path;
    std::function<void()> m_before;
    std::function<void()> m_after;
};

} // namespace vh::app::testing
