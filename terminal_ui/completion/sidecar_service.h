// The completion sidecar service: owns the one sidecar process that all terminal views share, sends it complete
// requests as JSON lines and hands each view exactly one answer. The process is started by the first request and
// replaced by a later one when it has died. Every request runs on a worker thread of its own.
#pragma once

#include "base/channel.h"
#include "terminal_ui/completion/local_executor.h"
#include "terminal_ui/completion/sidecar_protocol.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace vh::ui {
class App;
class Dispatcher;
}

namespace vh::term_ui {

struct SidecarPaths {
    std::filesystem::path runtime;   // the script runtime (Bun)
    std::filesystem::path script;    // sidecar.mjs
    std::filesystem::path specs_dir; // the folder of completion spec modules
};

// `name` next to the executable, else under its "resources" folder; nothing when neither is a folder.
std::optional<std::filesystem::path> find_resource_dir(const std::filesystem::path& executable_dir,
                                                       std::string_view name);

// The variable's value when set and not empty (unchecked), else the first candidate, else the second, else the
// fallback.
std::filesystem::path pick_sidecar_path(const char* variable, std::optional<std::filesystem::path> first,
                                        std::optional<std::filesystem::path> second,
                                        std::filesystem::path fallback);

// The shipped runtime, script and specs, looked up from the executable's folder (the running executable's when
// not given) and overridden by VORNHALE_FIG_BUN, VORNHALE_FIG_SIDECAR and VORNHALE_FIG_SPECS. Without the resource
// folders, the files the development root (the checkout the program was built from, unless given) installed:
// Bun from its npm package when that file exists, else the bare name "bun" found on the search path; the
// checkout's sidecar script; the npm package's specs.
SidecarPaths resolve_sidecar_paths(std::optional<std::filesystem::path> executable_dir = std::nullopt,
                                   std::optional<std::filesystem::path> development_root = std::nullopt);

// Request ids come from one counter per process, so two views' requests never share an id on the one sidecar.
uint64_t next_autocomplete_request_id();

struct AutocompleteRequest {
    std::string payload; // encode_autocomplete_payload
    AutocompleteContext context;
    uint64_t request_id { 0 }; // next_autocomplete_request_id
    AutocompleteExecutor executor; // may be empty: generators then get "autocomplete executor unavailable"
};

struct SidecarServiceOptions {
    std::chrono::milliseconds response_limit { 12000 }; // how long one request waits for the sidecar's reply
    std::chrono::milliseconds stop_grace { 500 };       // between SIGTERM and SIGKILL when a sidecar is discarded
};

struct SidecarProcess;

class FigAutocompleteService {
public:
    FigAutocompleteService(SidecarPaths paths, SidecarServiceOptions options = {});
    ~FigAutocompleteService();
    FigAutocompleteService(const FigAutocompleteService&) = delete;
    FigAutocompleteService& operator=(const FigAutocompleteService&) = delete;

    // Blocking; never fails: every failure is logged and answered with no suggestions and the request's own id.
    TerminalAutocompleteResponse request_completions(AutocompleteRequest request);

    const SidecarPaths& paths() const { return m_paths; }
    // The running sidecar's process id, if one is recorded.
    std::optional<pid_t> sidecar_pid();

private:
    Result<TerminalAutocompleteResponse> request(const AutocompleteRequest& request, std::string_view backend);
    Result<void> ensure_process();

    const SidecarPaths m_paths;
    const SidecarServiceOptions m_options;
    std::mutex m_lock; // the sidecar lock: taken before the pending lock and before the stdin lock
    std::unique_ptr<SidecarProcess> m_process;
};


// A handler holding a reference to the service: each call queues a worker on the UI framework's background pool
// (whose threads are reused, not one new thread per keystroke) and returns at once. The dispatcher outlives the
// handler (the application's).
AutocompleteHandler make_autocomplete_handler(std::shared_ptr<FigAutocompleteService> service, ui::Dispatcher& pool);

// The application-wide service as a typed global of the UI application: the global holds one reference to the
// service, each handler and each running request one more.
struct AutocompleteServiceGlobal {
    std::shared_ptr<FigAutocompleteService> service;
};

// Installs the global (paths resolved, no process started) unless it exists; checks no file and cannot fail.
void init_autocomplete_sidecar(ui::App& app);
// A new handler on the installed service; none when the global is not installed.
std::optional<AutocompleteHandler> autocomplete_service_global(ui::App& app);

} // namespace vh::term_ui
