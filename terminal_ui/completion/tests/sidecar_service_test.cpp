/*
 * Exercises the autocomplete service that runs a helper process, from the request going in to the
 * suggestions coming out. Tests use either the shipped runtime, script and specs or a small script
 * written into a temporary folder, which speaks the same line-by-line JSON protocol and misbehaves
 * on purpose. Requests go straight to the service, through a handler that answers on a channel, or
 * through the application's global. The fixture must find the shipped files first, because the
 * small scripts run on the shipped runtime too. The last test needs no process and checks only the
 * order in which the resource paths are looked up.
 */
#include "terminal_ui/completion/sidecar_service.h"

#include "base/log.h"
#include "base/log_filter.h"
#include "terminal_ui/completion/payload.h"
#include "ui/test/test_app.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace vh::term_ui {
namespace {

namespace fs = std::filesystem;

// The program's folder in the build, where the build stages the shipped resources.
fs::path program_dir()
{
    // With the variable unset, the current working folder stands in for the build folder; "app" is
    // appended either way.
    const char* dir = std::getenv("VH_BINARY_DIR");
    return (dir ? fs::path(dir) : fs::current_path()) / "app";
}

// Gives a test its own temporary folder and the resolved paths of the shipped resources.
// GoogleTest makes a new fixture object for each test, so files written by one test are not seen
// by the next.
class SidecarService : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char templ[] = "/tmp/vh-sidecar-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        shipped = resolve_sidecar_paths(program_dir());
        // A failed fatal assertion in SetUp keeps the test body from running, so a missing runtime
        // is reported here with its path and not as a puzzling empty answer later.
        ASSERT_TRUE(fs::is_regular_file(shipped.runtime)) << shipped.runtime << " (run scripts/setup)";
        ASSERT_TRUE(fs::is_regular_file(shipped.specs_dir / "git.js")) << shipped.specs_dir;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Builds a request with the cursor at the end of the line and a fresh id. Tests that compare
    // ids copy the id out before they move the request into the service. Leaving out the executor
    // gives a request that cannot run commands.
    AutocompleteRequest request_for(std::string_view line, AutocompleteExecutor executor = nullptr)
    {
        AutocompleteRequest request;
        request.payload = encode_autocomplete_payload(line, line.size(), dir.string(), "bash");
        request.context.kind = CompletionBackendKind::Local;
        request.context.current_working_directory = dir.string();
        request.context.generators_supported = true;
        // getenv may return null, and a string must not be built from a null pointer, hence the
        // fallback.
        request.context.environment_variables = { { "PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin" } };
        request.request_id = next_autocomplete_request_id();
        request.executor = std::move(executor);
        return request;
    }

    // A stand-in sidecar for the failure cases, run on the shipped runtime.
    SidecarPaths fake_sidecar(std::string_view source)
    {
        // The .mjs suffix marks the script as an ES module, which the import lines in the prelude
        // need.
        auto script = dir / "fake.mjs";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before a service can start it. A second call in one test would overwrite the same
        // file.
        std::ofstream(script) << source;
        return { .runtime = shipped.runtime, .script = script, .specs_dir = dir };
    }

    // Keeps the order and any duplicates of the response, so a test can compare the whole list.
    static std::vector<std::string> names(const TerminalAutocompleteResponse& response)
    {
        std::vector<std::string> out;
        for (const auto& s : response.suggestions)
            out.push_back(s.name);
        return out;
    }

    fs::path dir;
    SidecarPaths shipped;
};

// Common head of the small scripts: it reads one JSON message per line and writes replies the same
// way. A test appends its own handle function, which receives completion requests and the replies
// to exec requests alike.
constexpr std::string_view fake_prelude = R"(
import { createInterface } from "node:readline";
const send = (m) => process.stdout.write(JSON.stringify(m) + "\n");
createInterface({ input: process.stdin }).on("line", (line) => { const m = JSON.parse(line); handle(m); });
)";

TEST_F(SidecarService, GitSubcommandFromTheRealSpec)
{
    FigAutocompleteService service(shipped);
    auto request = request_for("git ch", make_local_executor({ .start_directory = dir }));
    // The id is copied first because the request is moved away on the next line.
    const auto id = request.request_id;
    auto response = service.request_completions(std::move(request));
    EXPECT_EQ(response.request_id, id);
    auto found = std::find_if(response.suggestions.begin(), response.suggestions.end(),
                              [](const auto& s) { return s.name == "checkout"; });
    ASSERT_NE(found, response.suggestions.end()) << ::testing::PrintToString(names(response));
    EXPECT_EQ(found->kind, SuggestionKind::Subcommand);
    // In "git ch" the word being completed covers bytes 4 and 5, so the range to replace is 4 up
    // to, but not including, 6.
    EXPECT_EQ(found->replace_start, 4u);
    EXPECT_EQ(found->replace_end, 6u);
}

TEST_F(SidecarService, CdListsFoldersThroughTheLocalExecutor)
{
    for (auto name : { "alpha", "beta" })
        fs::create_directory(dir / name);
    // A plain file beside the two folders shows that the suggestions are filtered and are not just
    // the folder's whole listing.
    std::ofstream(dir / "notes.txt") << "x";
    FigAutocompleteService service(shipped);

    // The counter is atomic so that the count holds even when the executor is called away from the
    // test's thread.
    std::atomic<int> runs { 0 };
    auto local = make_local_executor({ .start_directory = dir });
    // Wraps the local executor in the same callable type, so the service cannot tell the
    // difference while the test counts the commands run.
    auto counting = std::make_shared<const std::function<Receiver<TerminalAutocompleteExecResponse>(
        TerminalAutocompleteExecRequest)>>([&runs, local](TerminalAutocompleteExecRequest r) {
        ++runs;
        return (*local)(std::move(r));
    });
    auto response = service.request_completions(request_for("cd ", counting));
    auto got = names(response);
    // The lower bound leaves the spec free to run more than one command for a single completion.
    EXPECT_GE(runs.load(), 1);
    // Folders are suggested with a trailing slash, so the bare name would not be found.
    EXPECT_NE(std::find(got.begin(), got.end(), "alpha/"), got.end()) << ::testing::PrintToString(got);
    EXPECT_NE(std::find(got.begin(), got.end(), "beta/"), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), "notes.txt"), got.end());

    // Without an executor the generator's command is answered as unavailable: no folders.
    auto without = service.request_completions(request_for("cd "));
    auto none = names(without);
    EXPECT_EQ(std::find(none.begin(), none.end(), "alpha/"), none.end());
}

TEST_F(SidecarService, ReplyForAnotherIdIsStale)
{
    // The reply uses two ids: the outer one finds the waiting request, the inner one is reported
    // to the caller. For a request with id 7 the response says 1007.
    FigAutocompleteService service(fake_sidecar(std::string(fake_prelude) + R"(
function handle(m) {
  send({ id: m.id, result: { requestId: m.id + 1000, suggestions: [
    { name: "x", value: "x", replaceRange: { start: 0, end: 0 } } ] } });
})"));
    auto request = request_for("x");
    const auto id = request.request_id;
    auto response = service.request_completions(std::move(request));
    // Routed by "id", carrying the sidecar's own "requestId": the view drops it as stale.
    EXPECT_EQ(response.request_id, id + 1000);
    // The suggestion arrives untouched, so the service passes the mismatch on and does not empty
    // the response itself.
    EXPECT_EQ(response.suggestions.size(), 1u);
}

TEST_F(SidecarService, CrashedSidecarAnswersEmptyAndIsReplaced)
{
    // The script appends one "x" to this file each time it starts, which makes the file a count of
    // process starts.
    auto marker = dir / "started";
    // The marker's path is pasted into a JavaScript string literal, so it must hold no quote or
    // backslash.
    FigAutocompleteService service(fake_sidecar(std::string(fake_prelude) + R"(
import { appendFileSync } from "node:fs";
appendFileSync(")" + marker.string() + R"(", "x");
function handle(m) {
  if (m.params.payload === "crash") process.exit(3);
  send({ id: m.id, result: { requestId: m.id, suggestions: [] } });
})"));
    auto crash = request_for("");
    // Replaces the encoded payload with a bare word the script can compare as a whole; other
    // payloads get a normal empty reply.
    crash.payload = "crash";
    const auto crash_id = crash.request_id;
    auto first = service.request_completions(std::move(crash));
    EXPECT_EQ(first.request_id, crash_id);
    EXPECT_TRUE(first.suggestions.empty());

    auto second = request_for("ls");
    const auto second_id = second.request_id;
    // The same service object must start a new process for this request, and the answer must carry
    // the second id.
    EXPECT_EQ(service.request_completions(std::move(second)).request_id, second_id);
    std::ifstream in(marker);
    std::string starts((std::istreambuf_iterator<char>(in)), {});
    // One "x" is from the process that crashed and one from its replacement. A third would mean
    // another start, for instance from sending the crashing request again.
    EXPECT_EQ(starts, "xx");
}

TEST_F(SidecarService, ExitWhileTwoRequestsWaitAnswersBoth)
{
    // The sidecar exits once it holds two requests; both waiters get their own empty answer long before the limit.
    auto service = std::make_shared<FigAutocompleteService>(
        fake_sidecar(std::string(fake_prelude) + "let n = 0;\nfunction handle(m) { if (++n === 2) process.exit(0); }\n"),
        SidecarServiceOptions { .response_limit = std::chrono::seconds(20), .stop_grace = std::chrono::milliseconds(200) });
    ui::test::TestApp app { ui::test::RealTime {} }; // the handler's workers run on its background pool
    auto handler = make_autocomplete_handler(service, app->dispatcher());
    auto first_request = request_for("a");
    auto second_request = request_for("b");
    const auto first_id = first_request.request_id, second_id = second_request.request_id;
    auto start = std::chrono::steady_clock::now();
    // Both requests are handed over before either answer is awaited. Waiting for the first one
    // alone would leave the script's counter at 1, and it would not exit.
    auto first = (*handler)(std::move(first_request));
    auto second = (*handler)(std::move(second_request));
    // The wait of 15 seconds is shorter than the response limit of 20, so an answer produced only
    // by the time limit would come too late and fail the test.
    auto a = first.recv_for(std::chrono::seconds(15));
    auto b = second.recv_for(std::chrono::seconds(15));
    // Fatal, because both results are dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(a->request_id, first_id);
    EXPECT_EQ(b->request_id, second_id);
    EXPECT_TRUE(a->suggestions.empty() && b->suggestions.empty());
}

TEST_F(SidecarService, SlowSidecarHitsTheTimeLimitAndIsStoppedInBoundedTime)
{
    // This sidecar never answers and ignores SIGTERM: discarding it must still end it promptly.
    auto service = std::make_unique<FigAutocompleteService>(
        fake_sidecar(std::string(fake_prelude) + "process.on(\"SIGTERM\", () => {});\nfunction handle(m) {}\n"),
        SidecarServiceOptions { .response_limit = std::chrono::milliseconds(400),
                                .stop_grace = std::chrono::milliseconds(200) });
    auto request = request_for("git ");
    const auto id = request.request_id;
    auto start = std::chrono::steady_clock::now();
    auto response = service->request_completions(std::move(request));
    // The bound is far above the 400 ms limit to leave room for starting the process on a busy
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(response.request_id, id);
    EXPECT_TRUE(response.suggestions.empty());
    // The process stays after a time-out.
    auto pid = service->sidecar_pid();
    ASSERT_TRUE(pid.has_value());
    // Signal 0 delivers nothing; the call only tells whether the process exists.
    EXPECT_EQ(::kill(*pid, 0), 0);

    start = std::chrono::steady_clock::now();
    // SIGTERM has no effect on this script, so the destructor cannot rely on it and has to end the
    // process by other means once the 200 ms grace is over.
    service.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // A child that has died but was not waited for still counts as existing, so this also checks
    // that the service reaped it.
    EXPECT_EQ(::kill(*pid, 0), -1);
}

TEST_F(SidecarService, ExecRepliesCarryTheExecId)
{
    // The script answers a completion by first asking for a command to be run, under its own id
    // 77. It remembers the completion's id, and when the exec reply comes it finishes that
    // completion with a suggestion named "id:stdout:status".
    FigAutocompleteService service(fake_sidecar(std::string(fake_prelude) + R"(
function handle(m) {
  if (m.method === "complete") {
    send({ id: 77, method: "exec", params: { parentId: m.id, request: { command: "echo", args: ["hi"] } } });
    globalThis.parent = m.id;
  } else {
    send({ id: globalThis.parent, result: { requestId: globalThis.parent, suggestions: [
      { name: String(m.id) + ":" + m.result.stdout.trim() + ":" + m.result.status, value: "v",
        replaceRange: { start: 0, end: 0 } } ] } });
  }
})"));
    auto response = service.request_completions(request_for("x", make_local_executor({ .start_directory = dir })));
    // The command prints "hi" and a newline, which the script trims, and exits with status 0.
    EXPECT_EQ(names(response), std::vector<std::string> { "77:hi:0" });
    auto unavailable = service.request_completions(request_for("x"));
    ASSERT_EQ(unavailable.suggestions.size(), 1u);
    // Without an executor the script still gets a reply under id 77, with empty output and status
    // 1, so the completion is not left hanging.
    EXPECT_EQ(unavailable.suggestions[0].name, "77::1");
}

// The exec request's environment reaches the command, but the debug log names its variables without their values.
TEST_F(SidecarService, ExecLogLinesLeaveOutEnvironmentValues)
{
    std::vector<std::string> lines;
    // The expected line is logged at debug level, so the filter is opened before the service does
    // anything.
    log::set_filter(log::Filter(log::Level::Debug));
    log::set_sink([&lines](log::Level, std::string_view, std::string_view message) { lines.emplace_back(message); });
    // The shell command prints only the length of the variable, which proves that the value
    // arrived without putting it into the output.
    FigAutocompleteService service(fake_sidecar(std::string(fake_prelude) + R"(
function handle(m) {
  if (m.method === "complete") {
    send({ id: 5, method: "exec", params: { parentId: m.id, request: { command: "sh",
      args: ["-c", "printf %s ${#API_TOKEN}"], env: { API_TOKEN: "s3cret-value" } } } });
    globalThis.parent = m.id;
  } else {
    send({ id: globalThis.parent, result: { requestId: globalThis.parent, suggestions: [
      { name: m.result.stdout, value: "v", replaceRange: { start: 0, end: 0 } } ] } });
  }
})"));
    auto response = service.request_completions(request_for("x", make_local_executor({ .start_directory = dir })));
    // The sink refers to the local vector, so it is removed before that vector goes out of scope.
    log::set_sink(nullptr);
    log::set_filter(log::Filter());
    EXPECT_EQ(names(response), std::vector<std::string> { "12" }); // the value's length: the command had it
    bool named = false;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("s3cret-value"), std::string::npos) << line;
        // One single line must hold both the message and the variable's name.
        named = named || (line.find("exec request:") != std::string::npos && line.find("API_TOKEN") != std::string::npos);
    }
    // Without this check the test would also pass if nothing had been logged.
    EXPECT_TRUE(named);
}

TEST_F(SidecarService, MissingResourcesStartNothing)
{
    // Each case breaks one of the three paths and keeps the other two valid, so a failure points
    // to a single check.
    struct Case {
        std::string name;
        SidecarPaths paths;
    };
    const std::vector<Case> cases {
        { "no specs", { shipped.runtime, shipped.script, dir / "missing" } },
        { "no script", { shipped.runtime, dir / "missing.mjs", shipped.specs_dir } },
        { "no runtime file", { dir / "bun", shipped.script, shipped.specs_dir } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FigAutocompleteService service(c.paths);
        auto request = request_for("git ch");
        const auto id = request.request_id;
        auto response = service.request_completions(std::move(request));
        // The caller still gets an answer under its own id, although no process exists to give
        // one.
        EXPECT_EQ(response.request_id, id);
        EXPECT_TRUE(response.suggestions.empty());
        EXPECT_FALSE(service.sidecar_pid().has_value());
    }
}

// The bare name "bun" passes the file check and is looked up on the search path when the sidecar starts: found
// there it answers; not found, the request fails at the start and no sidecar runs.
TEST_F(SidecarService, BareRuntimeNameIsFoundOnTheSearchPath)
{
    // Copied into a string, because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(dir / "bin");
    // The link gives the shipped runtime the name "bun" in a folder that holds nothing else, so
    // the outcome depends on the search path alone.
    fs::create_symlink(shipped.runtime, dir / "bin" / "bun");
    for (bool on_path : { true, false }) {
        SCOPED_TRACE(on_path ? "on the search path" : "nowhere");
        ::setenv("PATH", on_path ? (dir / "bin").c_str() : (dir / "empty").c_str(), 1);
        // A new service for each round, so the process started in the first round cannot answer in
        // the second.
        FigAutocompleteService service({ "bun", shipped.script, shipped.specs_dir });
        auto response = service.request_completions(request_for("git ch"));
        EXPECT_EQ(!response.suggestions.empty(), on_path);
        EXPECT_EQ(service.sidecar_pid().has_value(), on_path);
    }
    ::setenv("PATH", saved.c_str(), 1);
}

TEST_F(SidecarService, HandlerAnswersOnItsChannel)
{
    auto service = std::make_shared<FigAutocompleteService>(shipped);
    ui::test::TestApp app { ui::test::RealTime {} }; // the handler's workers run on its background pool
    auto handler = make_autocomplete_handler(service, app->dispatcher());
    auto first = (*handler)(request_for("git ch"));
    // The second request is sent while the first may still be running, so both channels have to be
    // served by the one service.
    auto second = (*handler)(request_for("git st"));
    auto a = first.recv_for(std::chrono::seconds(20));
    auto b = second.recv_for(std::chrono::seconds(20));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->suggestions.empty());
    EXPECT_FALSE(b->suggestions.empty());
}

// The service as the UI application's global: installed once, handed out as handlers that reach the one service.
TEST_F(SidecarService, GlobalIsInstalledOnceAndHandsOutHandlers)
{
    ui::test::TestApp t { ui::test::RealTime {} }; // the handlers' workers run on its background pool
    int notified = 0;
    auto sub = t->observe_global<AutocompleteServiceGlobal>([&](ui::App&) { ++notified; });
    // Before set-up there is no handler to hand out, and asking for one does not create the
    // global.
    EXPECT_FALSE(autocomplete_service_global(t.app()).has_value());

    // The shipped resources, as the program would find them beside itself.
    ::setenv("VORNHALE_FIG_BUN", shipped.runtime.c_str(), 1);
    ::setenv("VORNHALE_FIG_SIDECAR", shipped.script.c_str(), 1);
    ::setenv("VORNHALE_FIG_SPECS", shipped.specs_dir.c_str(), 1);
    // The variables are removed right after this call, so set-up has to read the paths while it
    // runs.
    init_autocomplete_sidecar(t.app());
    ::unsetenv("VORNHALE_FIG_BUN");
    ::unsetenv("VORNHALE_FIG_SIDECAR");
    ::unsetenv("VORNHALE_FIG_SPECS");
    // Lets the application's pending work finish, so that the notification has arrived before it
    // is counted.
    t.run_until_parked();
    EXPECT_EQ(notified, 1);
    auto service = t->global<AutocompleteServiceGlobal>().service;
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->paths().runtime, shipped.runtime);
    EXPECT_FALSE(service->sidecar_pid().has_value()); // nothing starts before the first request

    // A second set-up keeps the first service and tells no one.
    init_autocomplete_sidecar(t.app());
    // Gives an unwanted second notification the chance to arrive before the count is checked
    // again.
    t.run_until_parked();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(t->global<AutocompleteServiceGlobal>().service, service);

    auto handler = autocomplete_service_global(t.app());
    ASSERT_TRUE(handler.has_value());
    auto answer = (**handler)(request_for("git ch")).recv_for(std::chrono::seconds(20));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->suggestions.empty());
    EXPECT_TRUE(service->sidecar_pid().has_value()); // the handler reached the global's service

    // A handler keeps the service alive after the global is gone; new views get none.
    ASSERT_TRUE(t->remove_global<AutocompleteServiceGlobal>().has_value());
    // The test drops its own reference too; otherwise the next answer would not prove that the
    // handler keeps the service alive.
    service.reset();
    EXPECT_FALSE(autocomplete_service_global(t.app()).has_value());
    auto late = (**handler)(request_for("git st")).recv_for(std::chrono::seconds(20));
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->suggestions.empty());
}

// Builds a folder tree step by step and resolves again after each step, so each assertion shows
// which newly added place wins. The override variables are cleared first, since they would beat
// the folders.
TEST(SidecarPaths, LookupOrder)
{
    char templ[] = "/tmp/vh-paths-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    fs::path exe = fs::path(templ) / "exe";
    fs::path dev = fs::path(templ) / "checkout";
    fs::create_directories(exe);
    ::unsetenv("VORNHALE_FIG_BUN");
    ::unsetenv("VORNHALE_FIG_SIDECAR");
    ::unsetenv("VORNHALE_FIG_SPECS");

    // No resource folders: the checkout's files, and the bare runtime name while the checkout has no Bun.
    auto none = resolve_sidecar_paths(exe, dev);
    EXPECT_EQ(none.runtime, fs::path("bun"));
    EXPECT_EQ(none.script, dev / "resources" / "sidecar" / "sidecar.mjs");
    EXPECT_EQ(none.specs_dir, dev / "node_modules" / "@withfig" / "autocomplete" / "build");
    fs::create_directories(dev / "node_modules/@oven/bun-linux-x64/bin");
    // An empty file without execute permission is enough, so the lookup tests for presence and not
    // for a working program.
    std::ofstream(dev / "node_modules/@oven/bun-linux-x64/bin/bun") << "";
    EXPECT_EQ(resolve_sidecar_paths(exe, dev).runtime, dev / "node_modules/@oven/bun-linux-x64/bin/bun");

    // Resource folders win over the checkout, the executable's own over those under "resources".
    fs::create_directories(exe / "resources" / "bun");
    fs::create_directories(exe / "resources" / "autocomplete");
    // The new folder contains no runtime file; the folder's presence alone decides, and the file
    // name is appended to it.
    EXPECT_EQ(resolve_sidecar_paths(exe, dev).runtime, exe / "resources" / "bun" / "bun");
    EXPECT_EQ(resolve_sidecar_paths(exe, dev).specs_dir, exe / "resources" / "autocomplete");
    fs::create_directories(exe / "bun");
    EXPECT_EQ(resolve_sidecar_paths(exe, dev).runtime, exe / "bun" / "bun");
    // The script is looked for in the same folder as the specs. Adding the "bun" folder beside the
    // executable changed only the runtime, since each resource is resolved separately.
    EXPECT_EQ(resolve_sidecar_paths(exe, dev).script, exe / "resources" / "autocomplete" / "sidecar.mjs");

    ::setenv("VORNHALE_FIG_SPECS", "", 1);
    // An empty variable counts as unset, so the folders still decide.
    EXPECT_EQ(resolve_sidecar_paths(exe, dev).specs_dir, exe / "resources" / "autocomplete");
    ::setenv("VORNHALE_FIG_SPECS", "/elsewhere", 1);
    // A variable with a value goes ahead of both the resource folders and the checkout.
    EXPECT_EQ(resolve_sidecar_paths(exe, dev).specs_dir, fs::path("/elsewhere"));
    ::unsetenv("VORNHALE_FIG_SPECS");
    fs::remove_all(templ);
}

} // namespace
} // namespace vh::term_ui
