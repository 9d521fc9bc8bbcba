// The SFTP browser's log lines (target "vornhale::sftp") as they are written, from whichever thread writes them,
// under `filter` while it lives; the sink and the filter are reset after.
//
//     SftpLog logged(log::Filter(log::Level::Info));
//     ASSERT_TRUE(h.wait_until([&] { return logged.count_starting("looked at ") > 0; }, 30s, "a sweep"));
#pragma once

#include "base/log.h"
#include "base/log_filter.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app::testing {

class SftpLog {
public:
    explicit SftpLog(log::Filter filter)
    {
        log::set_filter(std::move(filter));
        log::set_sink([this](log::Level, std::string_view target, std::string_view message) {
            if (target != "vornhale::sftp")
                return;
            std::lock_guard hold(m_lock);
            m_lines.emplace_back(message);
        });
    }
    ~SftpLog()
    {
        log::set_sink(nullptr);
        log::set_filter(log::Filter());
    }
    SftpLog(const SftpLog&) = delete;
    SftpLog& operator=(const SftpLog&) = delete;

    std::vector<std::string> lines()
    {
        std::lock_guard hold(m_lock);
        return m_lines;
    }
    size_t count_starting(std::string_view start)
    {
        std::lock_guard hold(m_lock);
        size_t n = 0;
        for (const auto& line : m_lines)
            n += line.starts_with(start) ? 1 : 0;
        return n;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

} // namespace vh::app::testing
