#include "app/ssh/remote_exec.h"

#include "app/ssh/shell_quote.h"
#include "base/log.h"
#include "terminal_ui/text/text_utils.h"
#include "vornhale_core/ssh/remote_exec.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fmt/std.h>

namespace vh::app {
namespace {

using Clock = std::chrono::steady_clock;

bool valid_env_name(std::string_view name)
{
    if (name.empty())
        return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(name[0]))
        return false;
    for (char c : name.substr(1))
        if (!alpha(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

bool user_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
        || c == '_';
}

// Keeps "~" and "~user/" unquoted so the remote shell still expands them.
std::string directory_form(std::string_view dir)
{
    if (dir == "~")
        return "~";
    if (dir.starts_with("~/"))
        return "~/" + shell_quote_path_segments(dir.substr(2));
    if (dir.starts_with("~")) {
        auto slash = dir.find('/');
        if (slash != std::string_view::npos && slash > 1) {
            auto user = dir.substr(1, slash - 1);
            if (std::all_of(user.begin(), user.end(), user_name_char))
                return std::string(dir.substr(0, slash + 1)) + shell_quote_path_segments(dir.substr(slash + 1));
        }
    }
    return shell_single_quote(dir);
}

std::string describe_request(const TerminalAutocompleteExecRequest& r)
{
    std::string env = "None";
    if (r.env) {
        env = "{";
        for (const auto& [k, v] : *r.env)
            env += fmt::format("{:?}: {}, ", k, v ? fmt::format("{:?}", *v) : std::string("None"));
        env += "}";
    }
    return fmt::format("command={:?} args={} cwd={} env={} timeout={}", r.command, r.args,
                       r.cwd ? fmt::format("{:?}", *r.cwd) : std::string("None"), env,
                       r.timeout ? std::to_string(*r.timeout) : std::string("None"));
}

ExecText timed_out(std::string_view prefix, uint64_t ms) { return exec_failure(fmt::format("{}{}ms", prefix, ms)); }

} // namespace

void cap_utf8(std::string& text, size_t cap)
{
    if (text.size() <= cap)
        return;
    size_t end = cap;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

std::string build_remote_exec_command(const TerminalAutocompleteExecRequest& request)
{
    std::string out;
    std::string assignments;
    if (request.env) {
        for (const auto& [name, value] : *request.env) {
            if (!valid_env_name(name)) {
                log::debug(session_log_target, "skipping invalid SSH autocomplete env name: {}", name);
                continue;
            }
            if (!value)
                out += "unset " + name + "; ";
            else
                assignments += name + "=" + shell_single_quote(*value) + " ";
        }
    }
    if (request.cwd) {
        auto dir = term_ui::trim(*request.cwd);
        if (!dir.empty())
            out += "cd -- " + directory_form(dir) + " && ";
    }
    out += assignments;
    out += shell_single_quote(request.command);
    for (const auto& arg : request.args) {
        out += ' ';
        out += shell_single_quote(arg);
    }
    return out;
}

ExecText run_remote_exec(const core::SshSessionHandle& handle, const std::string& command)
{
    auto result = core::exec_with_stdin(handle, command).wait();
    if (!result.has_value())
        return exec_failure(result.error().to_string());
    return exec_output_to_text(*result);
}

ExecText run_exec_with_timeout(const core::SshSessionHandle& handle, const std::string& command, uint64_t timeout_ms,
                               RemoteShellContext* cache)
{
    if (cache) {
        std::lock_guard lock(cache->cache_mutex);
        auto it = cache->cache.find(command);
        if (it != cache->cache.end() && Clock::now() - it->second.stored_at < exec_cache_lifetime)
            return it->second.result;
    }
    auto pending = core::exec_with_stdin(handle, command);
    ExecText result;
    // A bound too large to represent never fires.
    constexpr uint64_t never = uint64_t(24) * 3600 * 1000 * 365;
    std::optional<Result<core::ExecOutput>> done;
    if (timeout_ms >= never)
        done = pending.wait();
    else
        done = pending.wait_for(std::chrono::milliseconds(timeout_ms));
    if (!done)
        result = timed_out("autocomplete exec timed out after ", timeout_ms);
    else if (!done->has_value())
        result = exec_failure(done->error().to_string());
    else
        result = exec_output_to_text(**done);
    if (cache) {
        cap_utf8(result.stdout_text, completion_output_cap);
        cap_utf8(result.stderr_text, completion_output_cap);
        std::lock_guard lock(cache->cache_mutex);
        auto now = Clock::now();
        std::erase_if(cache->cache, [&](const auto& entry) { return now - entry.second.stored_at >= exec_cache_lifetime; });
        cache->cache.insert_or_assign(command, ExecCacheEntry { result, now });
    }
    return result;
}

std::optional<Result<core::ExecOutput>> run_on_connection_until(core::SshConnection& connection,
                                                               const std::string& command, const std::string& input,
                                                               std::optional<Clock::time_point> deadline)
{
    core::Bytes stdin_bytes(input.begin(), input.end());
    auto started = core::RemoteCommand::start(connection, command, std::move(stdin_bytes));
    if (!started.has_value())
        return Result<core::ExecOutput>(std::move(started).error());
    auto& remote = **started;
    for (;;) {
        if (auto done = remote.poll())
            return std::move(*done);
        auto now = Clock::now();
        if (deadline && now >= *deadline)
            return std::nullopt;
        std::optional<Clock::time_point> wake = deadline;
        if (auto eof = remote.deadline(); eof && (!wake || *eof < *wake))
            wake = eof;
        std::optional<std::chrono::milliseconds> wait;
        if (wake)
            wait = std::max(std::chrono::milliseconds(0),
                            std::chrono::duration_cast<std::chrono::milliseconds>(*wake - now))
                 + std::chrono::milliseconds(1);
        auto pumped = connection.pump(wait);
        if (!pumped.has_value()) {
            // The connection went away: what arrived so far is the command's output.
            if (auto done = remote.poll())
                return std::move(*done);
            return Result<core::ExecOutput>(std::move(pumped).error());
        }
    }
}

ExecText run_remote_exec_on_connection(core::SshConnection& connection, const std::string& command,
                                       const std::string& input, std::optional<std::chrono::milliseconds> timeout,
                                       std::string_view timeout_text)
{
    std::optional<Clock::time_point> deadline;
    if (timeout)
        deadline = Clock::now() + *timeout;
    auto done = run_on_connection_until(connection, command, input, deadline);
    if (!done)
        return timed_out(timeout_text, static_cast<uint64_t>(timeout->count()));
    if (!done->has_value())
        return exec_failure(done->error().to_string());
    return exec_output_to_text(**done);
}

void serve_remote_exec_requests(core::SshSessionHandle handle, std::shared_ptr<RemoteShellContext> context,
                                Receiver<RemoteExecJob> jobs)
{
    while (auto job = jobs.recv()) {
        ExecText result;
        if (!context->generators_enabled()) {
            result = exec_failure(std::string(generators_unsupported_text));
        } else {
            std::string line = "sh -lc " + shell_single_quote(build_remote_exec_command(job->request));
            result = run_exec_with_timeout(handle, line, job->request.timeout.value_or(remote_exec_default_timeout_ms),
                                           context.get());
            if (log::enabled(log::Level::Debug, session_log_target))
                log::debug(session_log_target, "SSH autocomplete exec response: request={} status={} stderr={} stdout={}",
                           describe_request(job->request), result.status, term_ui::truncate_for_log(result.stderr_text),
                           term_ui::truncate_for_log(result.stdout_text));
        }
        (void)job->reply.send(std::move(result));
    }
}

ExecText RemoteCommandExecutor::execute(TerminalAutocompleteExecRequest request)
{
    auto [tx, rx] = channel<ExecText>();
    if (!m_jobs.send(RemoteExecJob { std::move(request), std::move(tx) }))
        return exec_failure(core::session_text::disconnected);
    if (auto reply = rx.recv())
        return std::move(*reply);
    return exec_failure(core::session_text::disconnected);
}

} // namespace vh::app
