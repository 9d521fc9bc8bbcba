#include "vornhale_core/ssh/session.h"

#include "vornhale_core/ssh/session_thread.h"

#include <openssl/crypto.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vh::core {

namespace {

// The newest generation started for each session key. Entries are never removed: one per distinct key.
struct GenerationRegistry {
    std::mutex mutex;
    std::map<std::string, uint64_t, std::less<>> generations;
};

GenerationRegistry& registry()
{
    static GenerationRegistry instance;
    return instance;
}

void register_generation(const std::string& key, uint64_t generation)
{
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto [it, inserted] = reg.generations.try_emplace(key, generation);
    if (!inserted)
        it->second = std::max(it->second, generation);
}

bool is_current(const std::string& key, uint64_t generation)
{
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto it = reg.generations.find(key);
    return it != reg.generations.end() && it->second == generation;
}

// A session thread may still be closing its connection when the process exits. OpenSSL frees itself in an exit
// handler; a thread that touches it, or whose thread-local state OpenSSL frees, after that point leaks or crashes.
// The exit handler below is registered after OpenSSL's, so it runs first and lets them finish. Each thread that has
// finished is joined, by the next start or by that handler, so none is still tearing itself down when the exit
// handlers after ours (the leak checker's among them) run.
struct RunningThreads {
    std::mutex mutex;
    std::condition_variable ended;
    std::map<uint64_t, std::thread> running;
    std::vector<std::thread> finished;
    uint64_t next_id = 0;
};

// Never destroyed: a thread stuck past the exit grace still reaches it when it ends.
RunningThreads& running_threads()
{
    static auto* instance = new RunningThreads();
    return *instance;
}

// Closing sends a disconnect and waits for nothing from the peer, so sessions whose peers answer end within
// milliseconds; the bound only matters for a thread stuck in the kernel.
constexpr auto exit_grace = std::chrono::milliseconds(800);

void join_all(std::vector<std::thread>& threads)
{
    for (auto& t : threads)
        t.join();
    threads.clear();
}

void wait_at_exit()
{
    close_sessions_for_quit();
    auto& threads = running_threads();
    std::vector<std::thread> finished;
    {
        std::unique_lock lock(threads.mutex);
        threads.ended.wait_for(lock, exit_grace, [&] { return threads.running.empty(); });
        finished = std::move(threads.finished);
        threads.finished.clear();
    }
    join_all(finished);
}

void thread_ended(uint64_t id)
{
    // OpenSSL would free this thread's state only at thread exit, after the thread was counted as gone.
    OPENSSL_thread_stop();
    auto& threads = running_threads();
    std::lock_guard lock(threads.mutex);
    // Handed over for joining; this thread touches nothing of the registry after the lock is let go.
    auto self = threads.running.find(id);
    threads.finished.push_back(std::move(self->second));
    threads.running.erase(self);
    threads.ended.notify_all();
}

// Runs `body` on a thread of its own. Its captures are destroyed before the thread counts as ended.
template<typename Body>
void start_session_thread(Body body)
{
    auto& threads = running_threads();
    static std::once_flag registered;
    std::call_once(registered, [] {
        // OpenSSL registers its own exit handler when first set up; set it up now so that ours comes later and runs
        // earlier. (Asking for no options returns before any set-up.)
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
        std::atexit(wait_at_exit);
    });
    std::vector<std::thread> finished;
    {
        // Held while the thread starts, so it cannot hand itself over before it is listed.
        std::lock_guard lock(threads.mutex);
        const uint64_t id = threads.next_id++;
        threads.running.emplace(id, std::thread([id, body = std::move(body)]() mutable {
            {
                auto run = std::move(body);
                run();
            }
            thread_ended(id);
        }));
        finished = std::move(threads.finished);
        threads.finished.clear();
    }
    join_all(finished);
}

} // namespace

void start_helper_thread(std::function<void()> body) { start_session_thread(std::move(body)); }

uint32_t command_kind(const SshCommand& command)
{
    if (auto* sftp = std::get_if<cmd::Sftp>(&command))
        return static_cast<uint32_t>(sftp->request.index());
    switch (command.index()) {
    case 1: return 11; // Data
    case 2: return 12; // Resize
    case 3: return 13; // Exec
    case 4: return 15; // HostKeyDecision
    case 5: return 16; // PassphraseReply
    default: return 17; // Close
    }
}

void emit_session_event(EventEmitter& emitter, SshEvent event)
{
    if (!is_current(emitter.session_key, emitter.generation))
        return;
    // A send to a channel whose receivers are gone is ignored: the caller stopped listening.
    (void)emitter.sender.send(SshEventEnvelope { emitter.session_key, std::move(event), emitter.generation });
}

void OutputBacklog::processed(size_t bytes)
{
    size_t before = m_pending.load();
    size_t after = 0;
    do {
        after = before > bytes ? before - bytes : 0;
    } while (!m_pending.compare_exchange_weak(before, after));
    // Read after the count fell: the session marks itself waiting before it looks at the count again, so one
    // side always sees the other.
    if (after > low_mark || !m_waiting.load())
        return;
    std::function<void()> waker;
    {
        std::lock_guard lock(m_mutex);
        waker = m_waker;
    }
    if (waker)
        waker();
}

bool OutputBacklog::start_waiting()
{
    m_waiting.store(true);
    if (m_pending.load() > low_mark)
        return true;
    m_waiting.store(false);
    return false;
}

bool OutputBacklog::try_stop_waiting()
{
    if (m_pending.load() > low_mark)
        return false;
    m_waiting.store(false);
    return true;
}

void OutputBacklog::set_waker(std::function<void()> waker)
{
    std::lock_guard lock(m_mutex);
    m_waker = std::move(waker);
}

Result<void> SessionHooks::after_authentication(SshConnection&) { return ok(); }
Result<void> SessionHooks::before_terminal() { return ok(); }

SshSessionHandle start_ssh_session(SshSessionConfig config, std::shared_ptr<SessionHooks> hooks)
{
    if (!hooks)
        hooks = std::make_shared<NoSessionHooks>();
    std::string key = config.session_key;
    uint64_t generation = config.generation;
    register_generation(key, generation);

    auto [command_tx, command_rx] = channel<SshCommand>();
    auto [event_tx, event_rx] = channel<SshEventEnvelope>();
    auto backlog = std::make_shared<OutputBacklog>();
    EventEmitter emitter { key, std::move(event_tx), generation, backlog };

    start_session_thread([config = std::move(config), emitter = std::move(emitter), commands = std::move(command_rx),
                          hooks = std::move(hooks)]() mutable {
        ssh_session_thread_main(std::move(config), std::move(emitter), std::move(commands), std::move(hooks));
    });

    return SshSessionHandle { key, std::move(command_tx),
                              std::make_shared<Receiver<SshEventEnvelope>>(std::move(event_rx)), generation,
                              std::move(backlog) };
}

Result<SftpResponse> sftp_request_blocking(const SshSessionHandle& handle, SftpRequest request)
{
    auto [reply_tx, reply_rx] = oneshot<SftpReply>();
    auto commands = handle.commands;
    if (!commands.send(cmd::Sftp { std::move(request), std::move(reply_tx) }))
        return fail(session_text::disconnected, ErrorKind::Closed);
    auto reply = reply_rx.recv();
    if (!reply)
        return fail(session_text::disconnected_before_sftp, ErrorKind::Closed);
    return std::move(*reply);
}

PendingExec exec_with_stdin(const SshSessionHandle& handle, std::string command, const Bytes& stdin_bytes)
{
    if (!stdin_bytes.empty())
        return PendingExec(Result<ExecOutput>(fail(session_text::stdin_after_shell, ErrorKind::Unsupported)));
    auto [reply_tx, reply_rx] = oneshot<ExecReply>();
    auto commands = handle.commands;
    if (!commands.send(cmd::Exec { std::move(command), std::move(reply_tx) }))
        return PendingExec(Result<ExecOutput>(fail(session_text::disconnected, ErrorKind::Closed)));
    return PendingExec(std::move(reply_rx));
}

Result<ExecOutput> PendingExec::finish(std::optional<ExecReply> reply)
{
    if (!reply)
        return fail(session_text::disconnected_before_command, ErrorKind::Closed);
    return std::move(*reply);
}

Result<ExecOutput> PendingExec::wait()
{
    if (m_immediate)
        return std::move(*m_immediate);
    return finish(m_reply.recv());
}

std::optional<Result<ExecOutput>> PendingExec::wait_for(std::chrono::milliseconds timeout)
{
    if (m_immediate)
        return std::move(*m_immediate);
    auto reply = m_reply.recv_for(timeout);
    if (!reply && !m_reply.is_disconnected())
        return std::nullopt;
    return finish(std::move(reply));
}

} // namespace vh::core
