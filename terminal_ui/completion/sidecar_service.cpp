/*
 * Keeps one sidecar process running and answers completion requests through it, with an empty list
 * when something fails. A handler posts the request to a background pool, request_completions
 * checks the configured paths, and request starts the process if needed, stores a pending entry,
 * writes the line and waits on a channel that the stdout reader fills. m_lock guards the process
 * record during start, registration, write and discard but is released for the wait, so several
 * requests can be in flight. Where both locks are needed, m_lock is taken before the pending lock.
 */
#include "terminal_ui/completion/sidecar_service.h"

#include "base/check.h"
#include "base/log.h"
#include "terminal_ui/completion/child_process.h"
#include "terminal_ui/completion/payload.h"
#include "terminal_ui/completion/sidecar_readers.h"
#include "terminal_ui/text/text_utils.h"
#include "ui/app.h"

#include <atomic>
#include <cstdlib>
#include <fmt/format.h>
#include <thread>
#include <unistd.h>

namespace vh::term_ui {

// What the service owns for one started process. The shared members are also held by the detached
// stdout thread, which may still use them after this record is destroyed.
struct SidecarProcess {
    pid_t pid { -1 };
    // True once the exit was collected. The system may then give the pid to another process, so
    // stop_child must not be called with it.
    bool reaped { false };
    std::shared_ptr<SidecarStdin> stdin_pipe;
    std::shared_ptr<SidecarPending> pending;
    std::shared_ptr<std::atomic<bool>> stopped;
};

namespace {

// The runtime's file name inside its resource folder (the Linux build of Bun).
constexpr std::string_view runtime_file = "bun";

// Puts a backslash before each backslash and quote, so the path a"b is logged as "a\"b".
std::string quoted_path(const std::filesystem::path& path)
{
    std::string out = "\"";
    for (char c : path.string()) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Gives an empty path when the link cannot be read. find_resource_dir finds nothing for that, and
// the choice moves on to the later candidates.
std::filesystem::path executable_dir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path())
        return {};
    return exe.parent_path();
}

bool is_shipped_file(const std::filesystem::path& path)
{
    // With an error_code the test yields false instead of throwing when the path is missing or
    // cannot be examined.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Discarding a record: mark it stopped, end the process within a bounded time, fail whoever still waits.
void stop_sidecar_process(std::unique_ptr<SidecarProcess> process, std::chrono::milliseconds grace)
{
    // Callers move m_process in, which leaves it null, so the next ensure_process starts a new
    // process. A null record is accepted, as when a service is destroyed without having started
    // one.
    if (!process)
        return;
    process->stopped->store(true);
    if (!process->reaped)
        stop_child(process->pid, grace);
    fail_pending_sidecar_requests(*process->pending, "Fig autocomplete sidecar stopped");
}

TerminalAutocompleteResponse empty_answer(uint64_t request_id)
{
    return { .suggestions = {}, .request_id = request_id };
}

} // namespace

std::optional<std::filesystem::path> find_resource_dir(const std::filesystem::path& executable_dir,
                                                       std::string_view name)
{
    if (executable_dir.empty())
        return std::nullopt;
    // The folder beside the program wins over the one under resources. For /opt/app and "bun",
    // /opt/app/bun is tried first and /opt/app/resources/bun second.
    for (auto candidate : { executable_dir / name, executable_dir / "resources" / name }) {
        std::error_code ec;
        if (std::filesystem::is_directory(candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

// The order of choice is the environment variable, first, second, fallback. A variable set to an
// empty text counts as unset. The chosen path is not tested here; request_completions does that
// for each request.
std::filesystem::path pick_sidecar_path(const char* variable, std::optional<std::filesystem::path> first,
                                        std::optional<std::filesystem::path> second, std::filesystem::path fallback)
{
    if (const char* value = std::getenv(variable); value && *value)
        return std::filesystem::path(value);
    if (first)
        return *first;
    if (second)
        return *second;
    return fallback;
}

// The arguments, when given, replace the detected program folder and the built-in development
// root. If /opt/app/resources/bun is the folder found, the runtime becomes
// /opt/app/resources/bun/bun unless its variable overrides it.
SidecarPaths resolve_sidecar_paths(std::optional<std::filesystem::path> exe_dir,
                                   std::optional<std::filesystem::path> development_root)
{
    auto dir = exe_dir ? *exe_dir : executable_dir();
    auto bun_dir = find_resource_dir(dir, "bun");
    auto autocomplete_dir = find_resource_dir(dir, "autocomplete");
    // A program run from its build, without staged resources, takes the files the checkout installed.
    const std::filesystem::path dev = development_root ? *development_root : std::filesystem::path(VH_DEVELOPMENT_ROOT);
    // Turns a missing file into nothing, so that pick_sidecar_path moves on to the bare name
    // instead of returning a path that does not exist.
    auto existing = [](std::filesystem::path p) { return is_shipped_file(p) ? std::optional(p) : std::nullopt; };
    return {
        // Last, the bare name: the process start finds it on the search path.
        .runtime = pick_sidecar_path("VORNHALE_FIG_BUN",
                                     bun_dir ? std::optional(*bun_dir / runtime_file) : std::nullopt,
                                     existing(dev / "node_modules/@oven/bun-linux-x64/bin/bun"),
                                     std::filesystem::path(runtime_file)),
        .script = pick_sidecar_path("VORNHALE_FIG_SIDECAR",
                                    autocomplete_dir ? std::optional(*autocomplete_dir / "sidecar.mjs") : std::nullopt,
                                    std::nullopt, dev / "resources/sidecar/sidecar.mjs"),
        .specs_dir = pick_sidecar_path("VORNHALE_FIG_SPECS", autocomplete_dir, std::nullopt,
                                       dev / "node_modules/@withfig/autocomplete/build"),
    };
}

uint64_t next_autocomplete_request_id()
{
    // Ids stay far below 2^53 so the sidecar's JSON numbers carry them exactly.
    static std::atomic<uint64_t> next { 1 };
    // Relaxed order is enough: the increment is atomic, so callers get distinct numbers, and no
    // other data is published through the counter.
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Starts nothing; the process is launched by the first request that gets past the path checks.
FigAutocompleteService::FigAutocompleteService(SidecarPaths paths, SidecarServiceOptions options)
    : m_paths(std::move(paths))
    , m_options(options)
{
}

FigAutocompleteService::~FigAutocompleteService()
{
    std::lock_guard guard(m_lock);
    stop_sidecar_process(std::move(m_process), m_options.stop_grace);
}

// The pid of the recorded process, which may already have exited, since no check is made here.
std::optional<pid_t> FigAutocompleteService::sidecar_pid()
{
    std::lock_guard guard(m_lock);
    if (!m_process)
        return std::nullopt;
    return m_process->pid;
}

// The caller must hold m_lock, because m_process is read and replaced here. On success m_process
// is set; after a failed start it is null and the next request tries again.
Result<void> FigAutocompleteService::ensure_process()
{
    if (m_process) {
        bool alive = !m_process->stopped->load();
        if (alive && !m_process->reaped) {
            // The stopped flag covers a closed stdout; this check also catches an exit that the
            // reader has not noticed yet. A failed check counts as not alive too but leaves reaped
            // false, so stop_child still runs on the pid.
            auto state = try_wait_child(m_process->pid);
            if (!state || *state) {
                m_process->reaped = state.has_value();
                alive = false;
            }
        }
        if (alive)
            return ok();
        stop_sidecar_process(std::move(m_process), m_options.stop_grace);
    }
    ChildSpec spec;
    spec.program = m_paths.runtime;
    spec.args = { m_paths.script.string() };
    spec.pipe_stdin = true;
    auto child = start_child(spec);
    if (!child)
        return std::move(child).error();
    auto process = std::make_unique<SidecarProcess>();
    process->pid = child->pid;
    process->stdin_pipe = std::make_shared<SidecarStdin>();
    process->stdin_pipe->fd = child->stdin_fd;
    process->pending = std::make_shared<SidecarPending>();
    process->stopped = std::make_shared<std::atomic<bool>>(false);
    // Each thread takes over its descriptor and closes it when reading ends. Nothing joins the
    // threads, so the shared pointers passed here are what keep the common parts alive for them.
    std::thread(fig_sidecar_stdout_thread, child->stdout_fd, process->stdin_pipe, process->pending, process->stopped)
        .detach();
    std::thread(fig_sidecar_stderr_thread, child->stderr_fd).detach();
    m_process = std::move(process);
    return ok();
}

// Blocks the calling thread for up to response_limit, besides the time to start or stop a process,
// so it belongs on a background thread.
Result<TerminalAutocompleteResponse> FigAutocompleteService::request(const AutocompleteRequest& request,
                                                                     std::string_view backend)
{
    const bool host_exec = backend == "ssh";
    const bool debug = log::enabled(log::Level::Debug, fig_log_target);
    const std::string summary = debug ? summarize_autocomplete_payload(request.payload) : std::string();
    if (debug) {
        const auto& cwd = request.context.current_working_directory;
        log::debug(fig_log_target, "Fig autocomplete prepare request: backend={} request_id={} payload={} cwd={}",
                   backend, request.request_id, summary, cwd ? fmt::format("Some(\"{}\")", *cwd) : "None");
    }
    std::string line = encode_complete_request(request.request_id, request.payload, request.context,
                                               to_utf8(chars_vec(m_paths.specs_dir.string())), host_exec);

    // One slot is enough, since an entry leaves the pending map before its single reply is sent.
    auto [tx, rx] = channel<SidecarOutcome>(1);
    {
        std::lock_guard guard(m_lock);
        auto started = ensure_process();
        if (!started)
            return std::move(started).error();
        {
            // A request already stored under this id is dropped (its waiter sees a disconnected channel); ids from
            // next_autocomplete_request_id never collide.
            std::optional<PendingSidecarRequest> replaced;
            // Locked after `replaced` is declared, so a displaced entry is destroyed once this
            // lock is released. The new entry has to be stored before the line is written, because
            // handle_line ignores a reply whose id it cannot find.
            std::lock_guard pending_guard(m_process->pending->lock);
            auto& entries = m_process->pending->entries;
            if (auto it = entries.find(request.request_id); it != entries.end()) {
                replaced = std::move(it->second);
                entries.erase(it);
            }
            // The sender moves into the map and none is left here, which is why losing the entry
            // shows up as a disconnected channel.
            entries.emplace(request.request_id,
                            PendingSidecarRequest { std::string(backend), std::move(tx), request.executor });
        }
        auto written = m_process->stdin_pipe->write_line(line);
        // This request's entry is removed first, then the process is stopped, which also fails the
        // other requests waiting on it. The next request starts a new process.
        if (!written) {
            remove_pending_sidecar_request(*m_process->pending, request.request_id);
            stop_sidecar_process(std::move(m_process), m_options.stop_grace);
            return std::move(written).error();
        }
    }
    log::debug(fig_log_target, "Fig autocomplete send request: backend={} request_id={} host_exec={} payload={}",
               backend, request.request_id, host_exec, summary);

    auto answer = rx.recv_for(m_options.response_limit);
    if (answer) {
        if (auto* response = std::get_if<TerminalAutocompleteResponse>(&*answer)) {
            log::debug(fig_log_target, "Fig autocomplete completion response: backend={} request_id={} suggestions={}",
                       backend, response->request_id, response->suggestions.size());
            return std::move(*response);
        }
        auto& text = std::get<std::string>(*answer);
        log::debug(fig_log_target, "Fig autocomplete completion response failed: backend={} request_id={} error={}",
                   backend, request.request_id, text);
        return fail(std::move(text), ErrorKind::Other);
    }
    std::lock_guard guard(m_lock);
    // With the sender still alive, the time simply ran out. The entry is removed so that a late
    // reply is ignored, and the process is kept for further requests.
    if (!rx.is_disconnected()) {
        if (m_process)
            remove_pending_sidecar_request(*m_process->pending, request.request_id);
        log::debug(fig_log_target, "Fig autocomplete request timeout: backend={} request_id={}", backend,
                   request.request_id);
        return fail("sidecar request timed out", ErrorKind::Timeout);
    }
    if (m_process) {
        remove_pending_sidecar_request(*m_process->pending, request.request_id);
        stop_sidecar_process(std::move(m_process), m_options.stop_grace);
    }
    log::debug(fig_log_target, "Fig autocomplete sidecar response disconnected: backend={} request_id={}", backend,
               request.request_id);
    return fail("sidecar response channel disconnected", ErrorKind::Closed);
}

// Reports no error to the caller: a missing path, a failed start, a timeout or an error reply each
// give an empty list under the request's own id, with the reason in the log.
TerminalAutocompleteResponse FigAutocompleteService::request_completions(AutocompleteRequest request)
{
    if (!is_shipped_file(m_paths.script)) {
        log::warn(fig_log_target, "Fig autocomplete sidecar not found at {}", quoted_path(m_paths.script));
        return empty_answer(request.request_id);
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(m_paths.specs_dir, ec)) {
        log::warn(fig_log_target, "Fig autocomplete specs directory not found at {}", quoted_path(m_paths.specs_dir));
        return empty_answer(request.request_id);
    }
    // A bare program name (one relative component) is left to the search path of the process start.
    const bool bare_name = m_paths.runtime.is_relative() && m_paths.runtime.has_filename() &&
                           m_paths.runtime == m_paths.runtime.filename();
    // "bun" equals its own filename and skips this test, since the search path decides where it
    // is. "./bun" and "/usr/bin/bun" do not count as bare and must be regular files.
    if (!bare_name && !is_shipped_file(m_paths.runtime)) {
        log::warn(fig_log_target, "Fig autocomplete Bun runtime not found at {}", quoted_path(m_paths.runtime));
        return empty_answer(request.request_id);
    }
    // An unset kind is not equal to Ssh and so becomes "local". The text "ssh" also sets host_exec
    // in the message.
    const std::string backend =
        request.context.kind == CompletionBackendKind::Ssh ? std::string("ssh") : std::string("local");
    // The explicit this is needed because the parameter named request hides the member function.
    auto result = this->request(request, backend);
    if (result)
        return std::move(*result);
    log::debug(fig_log_target, "Fig autocomplete sidecar request failed: backend={} request_id={} error={}", backend,
               request.request_id, result.error().to_string());
    return empty_answer(request.request_id);
}

// The handler returns a receiver at once and leaves the blocking work to the pool. It shares
// ownership of the service but keeps a plain pointer to the dispatcher, which must outlive it.
AutocompleteHandler make_autocomplete_handler(std::shared_ptr<FigAutocompleteService> service, ui::Dispatcher& pool)
{
    auto fn = [service = std::move(service), pool = &pool](AutocompleteRequest request) {
        auto [tx, rx] = channel<TerminalAutocompleteResponse>(1);
        // The job holds its own reference to the service, so the service lives until queued jobs
        // are done. mutable is needed to move the captured request and to send through the
        // captured sender.
        pool->dispatch_background([service, request = std::move(request), tx = std::move(tx)]() mutable {
            tx.try_send(service->request_completions(std::move(request)));
        });
        return std::move(rx);
    };
    return std::make_shared<const std::function<Receiver<TerminalAutocompleteResponse>(AutocompleteRequest)>>(
        std::move(fn));
}

void init_autocomplete_sidecar(ui::App& app)
{
    // A second call keeps the existing service together with its process. The paths are resolved
    // once, when the service is created, so later changes to the environment variables do not
    // affect it.
    if (app.has_global<AutocompleteServiceGlobal>())
        return;
    app.set_global(AutocompleteServiceGlobal { std::make_shared<FigAutocompleteService>(resolve_sidecar_paths()) });
}

std::optional<AutocompleteHandler> autocomplete_service_global(ui::App& app)
{
    // Gives nothing before init_autocomplete_sidecar has set the global or when it holds no
    // service. Each successful call builds a new handler around the same service, so the handlers
    // share one sidecar process.
    auto* global = app.try_global<AutocompleteServiceGlobal>();
    if (!global || !global->service)
        return std::nullopt;
    return make_autocomplete_handler(global->service, app.dispatcher());
}

} // namespace vh::term_ui
