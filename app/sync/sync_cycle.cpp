#include "app/sync/sync_cycle.h"

#include "app/http/api.h"
#include "app/http/device_signing_client.h"
#include "app/vault/vault_access.h"
#include "app/vault/vault_sync.h"
#include "base/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vh::app {
namespace {

SyncFailure failure(SyncFailureKind kind, Error error) { return SyncFailure { kind, std::move(error) }; }
SyncFailure other(std::string message) { return failure(SyncFailureKind::Other, Error(std::move(message))); }

bool is_success(uint16_t status) { return status >= 200 && status < 300; }

std::string server_error_text(const ApiError& error)
{
    return fmt::format("Server error ({}). {}", error.status, error.message.value_or(""));
}

// 401 and 403 map to their kinds; anything else is the caller's.
std::optional<SyncFailure> auth_failure(const ApiError& error)
{
    if (error.status == 401)
        return failure(SyncFailureKind::SessionExpired, Error(server_error_text(error)));
    if (error.status == 403)
        return failure(SyncFailureKind::AccessRevoked, Error(server_error_text(error)));
    return std::nullopt;
}

std::vector<uint8_t> json_bytes(const json::Value& value)
{
    std::string text = json::write(value);
    return std::vector<uint8_t>(text.begin(), text.end());
}

template<typename R>
Result<R> decode_body(const HttpResponse& response)
{
    return parse_json_response<R>(response.body);
}

// Clears the running flag on every way out of a run and turns a request seen meanwhile into a new one. A session
// started during the run (a new epoch) asked for its own first run, and this run may have taken that request for
// one of its own before it saw the epoch change: that session's run is asked for again.
class RunningGuard {
public:
    RunningGuard(SyncEngine& engine, VaultContext& context, uint64_t epoch)
        : m_engine(engine), m_context(context), m_epoch(epoch)
    {
    }
    ~RunningGuard()
    {
        SYNC_RUNNING.store(false, std::memory_order_release);
        bool requested = SYNC_RERUN_REQUESTED.exchange(false);
        if (requested || SYNC_EPOCH.load() != m_epoch)
            m_engine.on_ui([this] { request_vault_sync(m_context); });
    }

private:
    SyncEngine& m_engine;
    VaultContext& m_context;
    uint64_t m_epoch;
};

} // namespace

SyncEngine::SyncEngine(VaultContext& context, std::shared_ptr<HttpClient> client, SyncHooks hooks, UiInvoker ui)
    : m_context(context), m_client(std::move(client)), m_hooks(std::move(hooks)), m_ui(std::move(ui))
{
}

SyncEngine::~SyncEngine()
{
    stop_retry();
    wait_idle();
}

void SyncEngine::stop_retry()
{
    {
        std::lock_guard lock(m_retry_lock);
        m_retry_stop = true;
        m_retry_at.reset();
    }
    m_retry_wake.notify_all();
    if (m_retry_thread.joinable() && m_retry_thread.get_id() != std::this_thread::get_id())
        m_retry_thread.join();
}

std::optional<std::chrono::milliseconds> SyncEngine::retry_pending() const
{
    std::lock_guard lock(m_retry_lock);
    if (!m_retry_at)
        return std::nullopt;
    return m_retry_delay;
}

void SyncEngine::schedule_retry()
{
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_retry_lock);
        if (m_retry_stop)
            return;
        m_retry_delay = m_retry_delay.count() == 0 ? m_retry_delays.first
                                                   : std::min(m_retry_delay * 2, m_retry_delays.longest);
        delay = m_retry_delay;
        m_retry_at = std::chrono::steady_clock::now() + delay;
        if (!m_retry_thread.joinable())
            m_retry_thread = std::thread([this] { retry_loop(); });
    }
    m_retry_wake.notify_all();
    log::info(sync_log_target, "Vault changes wait to be pushed; trying again in {} ms", delay.count());
}

void SyncEngine::retry_loop()
{
    std::unique_lock lock(m_retry_lock);
    while (!m_retry_stop) {
        if (!m_retry_at) {
            m_retry_wake.wait(lock, [this] { return m_retry_stop || m_retry_at.has_value(); });
            continue;
        }
        auto at = *m_retry_at;
        m_retry_wake.wait_until(lock, at, [&] { return m_retry_stop || m_retry_at != at; });
        if (m_retry_stop || m_retry_at != at)
            continue;
        m_retry_at.reset();
        lock.unlock();
        on_ui([this] { request_vault_sync(m_context); });
        lock.lock();
    }
}

void SyncEngine::install()
{
    m_context.hooks.run_vault_sync = [this](const Uuid& vault_id, uint64_t epoch) {
        std::lock_guard lock(m_threads_lock);
        // A long session starts many runs: the ended ones are joined here rather than kept until quit.
        std::erase_if(m_threads, [](RunThread& t) {
            if (!t.done->load(std::memory_order_acquire))
                return false;
            t.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_threads.push_back(RunThread { std::thread([this, vault_id, epoch, done] {
                                           run_vault_sync(vault_id, epoch);
                                           done->store(true, std::memory_order_release);
                                       }),
                                        done });
    };
}

void SyncEngine::wait_idle()
{
    while (true) {
        std::vector<RunThread> threads;
        {
            std::lock_guard lock(m_threads_lock);
            threads.swap(m_threads);
        }
        if (threads.empty())
            return;
        for (auto& t : threads) {
            if (t.thread.joinable())
                t.thread.join();
        }
    }
}

bool SyncEngine::on_ui(const std::function<void()>& step)
{
    if (m_ui) {
        bool ran = false;
        m_ui([&] {
            ran = true;
            step();
        });
        return ran;
    }
    std::lock_guard lock(m_ui_lock);
    step();
    return true;
}

size_t SyncEngine::pushable_count(const Uuid& vault_id)
{
    Result<std::vector<OutboxRow>> rows = std::vector<OutboxRow> {};
    if (!on_ui([&] {
            auto db = m_context.lock_database();
            rows = load_outbox(*db, vault_id);
        }))
        return 0;
    if (!rows)
        return 0; // a query error counts as an empty outbox
    std::lock_guard lock(m_unpushable_lock);
    return static_cast<size_t>(std::count_if(rows->begin(), rows->end(), [&](const OutboxRow& row) {
        return std::find(m_unpushable.begin(), m_unpushable.end(), row.op_id) == m_unpushable.end();
    }));
}

bool SyncEngine::guard(const Uuid& vault_id) const
{
    return m_context.hooks.load_sync_gate && m_context.hooks.load_sync_gate() && m_context.vault &&
           m_context.vault->id == vault_id;
}

bool SyncEngine::handle_sync_failure(const SyncFailure& f, const SyncRun& run)
{
    bool stop = true;
    on_ui([&] {
        // The refusal is of the session the run signed for: it marks and locks that account, and only while that
        // session is still the one in front. A late answer after a switch or a lock touches no account (the other
        // account's own run meets its own answer).
        // The same holds for the indicator: a failure shows only while its run's session is in front.
        bool in_front = guard(run.vault_id) && SYNC_EPOCH.load() == run.epoch;
        bool current = run.account_id && in_front;
        const bool refusal = f.kind == SyncFailureKind::SessionExpired || f.kind == SyncFailureKind::AccessRevoked;
        // Another session's late failure must not end the syncing screen of the account now signing in.
        if (!refusal && !in_front) {
            log::info(sync_log_target, "A failure of a session that is no longer current was not shown");
            stop = false;
            return;
        }
        switch (f.kind) {
        case SyncFailureKind::SessionExpired:
            if (!current) {
                log::info(sync_log_target, "A refusal of a session that is no longer current was not acted on");
                break;
            }
            if (m_hooks.mark_full_login_required) {
                if (auto r = m_hooks.mark_full_login_required(*run.account_id); !r)
                    log::error(sync_log_target, "Failed to persist full-login requirement: {}", r.error().to_string());
            }
            if (m_hooks.notify_and_lock)
                m_hooks.notify_and_lock(*run.account_id, "vault-session-expired", "Session expired",
                                        "Sign in again to continue syncing this vault.");
            break;
        case SyncFailureKind::AccessRevoked:
            if (!current) {
                log::info(sync_log_target, "A refusal of a session that is no longer current was not acted on");
                break;
            }
            if (m_hooks.notify_and_lock)
                m_hooks.notify_and_lock(*run.account_id, "vault-access-revoked", "Vault access revoked",
                                        "Access to this vault has been revoked.");
            break;
        case SyncFailureKind::Network:
            stop = false;
            // While the first sync of a session is still showing, an unreachable server must end it: the syncing
            // screen waits for a final state, and Unreachable is not one.
            if (m_context.sync_status && m_context.sync_status->state == SyncStatus::State::Syncing)
                m_context.sync_status =
                    SyncStatus { SyncStatus::State::Error, 0, "Can't reach sync server: " + f.error.to_string() };
            else
                m_context.sync_status = SyncStatus { SyncStatus::State::Unreachable, 0, {} };
            break;
        case SyncFailureKind::Other:
            stop = false;
            m_context.sync_status = SyncStatus { SyncStatus::State::Error, 0, f.error.to_string() };
            break;
        }
    });
    return stop;
}

std::optional<SyncFailure> SyncEngine::ensure_device_token(const Uuid& vault_id)
{
    std::optional<SyncFailure> due_failure;
    std::optional<Uuid> due_account;
    on_ui([&] {
        if (!guard(vault_id) || !m_hooks.device_token_refresh_due)
            return;
        auto answer = m_hooks.device_token_refresh_due();
        if (!answer) {
            due_failure = failure(SyncFailureKind::Other, answer.error());
            return;
        }
        due_account = *answer;
    });
    if (due_failure)
        return due_failure;
    if (!due_account)
        return std::nullopt;
    // The request is signed with the token of the session the run pinned, the one just checked, whatever account
    // is active by the time it is sent.

    auto response = send_api_request(*m_client, ApiMethod::Post, "auth/device/refresh", json_bytes(json::Value::object()));
    if (!response)
        return failure(SyncFailureKind::Network, response.error());
    if (!is_success(response->status)) {
        auto error = parse_api_error(response->status, response->body);
        if (auto f = auth_failure(error))
            return f;
        return other(fmt::format("Device session refresh failed ({}). {}", error.status, error.message.value_or("")));
    }
    auto refreshed = parse_json_response<DeviceRefreshResponse>(response->body, "auth/device/refresh");
    if (!refreshed)
        return failure(SyncFailureKind::Other, refreshed.error());
    if (!m_hooks.save_device_token)
        return std::nullopt;
    Result<void> stored = store_refreshed_device_token(*due_account, *refreshed);
    if (!stored)
        return failure(SyncFailureKind::Other, stored.error());
    // The rest of this run signs with the new token: the server has dropped the old one.
    replace_pinned_device_token(refreshed->device_token);
    return std::nullopt;
}

Result<void> SyncEngine::store_refreshed_device_token(const Uuid& account_id, const DeviceRefreshResponse& refreshed)
{
    // The server has replaced the old token by now: the new one is kept for its account even when the session
    // changed meanwhile (another account, a lock), or the account could only sign in again.
    Result<void> stored = ok();
    if (!on_ui([&] { stored = m_hooks.save_device_token(account_id, refreshed, true); }))
        stored = m_hooks.save_device_token(account_id, refreshed, false);
    return stored;
}

std::optional<SyncFailure> SyncEngine::push_phase(const Uuid& vault_id)
{
    Result<std::vector<OutboxRow>> rows = std::vector<OutboxRow> {};
    on_ui([&] {
        auto db = m_context.lock_database();
        rows = load_outbox(*db, vault_id);
    });
    if (!rows)
        return failure(SyncFailureKind::Other, rows.error());
    if (rows->empty())
        return std::nullopt;
    if (auto f = ensure_device_token(vault_id))
        return f;

    // A row that does not decode stays in the outbox for the user to see and is left out of the push, so the
    // rest still goes.
    PushRequest request { vault_id, {} };
    std::vector<Uuid> unpushable;
    std::string unpushable_error;
    for (const auto& row : *rows) {
        auto refuse = [&](std::string why) {
            unpushable.push_back(row.op_id);
            if (unpushable_error.empty())
                unpushable_error = std::move(why);
        };
        PushOp op;
        op.id = row.op_id;
        op.item_id = row.item_id;
        op.base_version = row.base_version;
        if (row.kind == "upsert") {
            if (!row.payload) {
                refuse("missing payload for upsert op");
                continue;
            }
            auto payload = json::from_text<UpsertPayload>(
                std::string_view(reinterpret_cast<const char*>(row.payload->data()), row.payload->size()));
            if (!payload) {
                refuse(payload.error().to_string());
                continue;
            }
            op.kind = PushOp::Kind::Upsert;
            op.payload = std::move(*payload);
        } else if (row.kind == "delete") {
            op.kind = PushOp::Kind::Delete;
        } else {
            refuse(fmt::format("unknown outbox operation kind \"{}\"", row.kind));
            continue;
        }
        request.ops.push_back(std::move(op));
    }
    {
        std::lock_guard lock(m_unpushable_lock);
        // Said once for a set of rows, not at every run.
        if (!unpushable.empty() && unpushable != m_unpushable)
            log::error(sync_log_target, "{} vault {} cannot be pushed and stay in the outbox: {}", unpushable.size(),
                       unpushable.size() == 1 ? "change" : "changes", unpushable_error);
        m_unpushable = std::move(unpushable);
        m_unpushable_error = std::move(unpushable_error);
    }
    if (request.ops.empty())
        return std::nullopt;

    auto response = send_api_request(*m_client, ApiMethod::Post, "vaults/push", json_bytes(json::to_value(request)));
    if (!response)
        return failure(SyncFailureKind::Network, response.error());
    if (is_success(response->status)) {
        auto applied = decode_body<PushResponse>(*response);
        if (!applied)
            return failure(SyncFailureKind::Other, applied.error());
        Result<void> done = ok();
        if (!on_ui([&] {
                auto db = m_context.lock_database();
                done = apply_push_response(*db, vault_id, request.ops, *applied);
            }))
            return other("the push was answered, but its answer could not be stored");
        if (!done)
            return failure(SyncFailureKind::Other, done.error());
        log::info(sync_log_target, "Flushed {} vault operations", request.ops.size());
        return std::nullopt;
    }

    auto error = parse_api_error(response->status, response->body);
    if (auto f = auth_failure(error))
        return f;
    if (error.status == 409) {
        auto conflict = parse_sync_conflict(error);
        if (!conflict)
            return other("Conflict. The remote has changed since your last pull.");
        if (!*conflict)
            return failure(SyncFailureKind::Other, conflict->error());
        const auto& body = **conflict;
        // A conflict about an item this push did not carry cannot be settled by moving an outbox row; taking it
        // as one would re-push the same batch forever.
        bool in_batch = std::any_of(request.ops.begin(), request.ops.end(),
                                    [&](const PushOp& op) { return op.item_id == body.item_id; });
        if (!in_batch)
            return other(fmt::format("server reported a sync conflict for item {} that was not pushed",
                                     body.item_id.to_string()));
        Result<void> recorded = ok();
        bool current = false;
        if (!on_ui([&] {
                if (!guard(vault_id))
                    return;
                current = true;
                recorded = move_outbox_op_to_conflict(m_context, body.item_id, body.item);
            }))
            return other("the push was refused, but its conflict could not be stored");
        if (!recorded)
            return failure(SyncFailureKind::Other, recorded.error());
        if (!current) {
            // The session changed: nothing was recorded, and the next run of this vault pushes the row again.
            log::info(sync_log_target, "Vault item {} was refused by the server; the session changed, so the change "
                                       "stays in the outbox", body.item_id.to_string());
            return std::nullopt;
        }
        log::warn(sync_log_target, "Vault item {} conflicts with the server copy", body.item_id.to_string());
        return std::nullopt;
    }
    if (error.status == 413)
        return other("Request too large.");
    return other(server_error_text(error));
}

std::optional<SyncFailure> SyncEngine::pull_phase(const Uuid& vault_id)
{
    Result<int64_t> checkpoint = int64_t { -1 };
    on_ui([&] {
        auto db = m_context.lock_database();
        checkpoint = load_sync_checkpoint(*db, vault_id);
    });
    if (!checkpoint)
        return failure(SyncFailureKind::Other, checkpoint.error());
    int64_t since = *checkpoint;
    bool reset_done = false;
    size_t pages = 0;
    size_t page_bytes = 0;
    UnreadableBudget unreadable { max_unreadable_kept_per_sync };
    bool told_unreadable = false;
    if (auto f = ensure_device_token(vault_id))
        return f;

    while (true) {
        bool current = false;
        on_ui([&] { current = guard(vault_id); });
        if (!current)
            return std::nullopt;
        auto response = send_api_request(*m_client, ApiMethod::Get, pull_path(vault_id, since), std::nullopt);
        if (!response)
            return failure(SyncFailureKind::Network, response.error());
        if (!is_success(response->status)) {
            auto error = parse_api_error(response->status, response->body);
            if (auto f = auth_failure(error))
                return f;
            if (error.status != 409)
                return other(server_error_text(error));
            auto compacted = parse_history_compacted(error);
            if (!compacted)
                return other("Sync conflict. Review the blocked vault changes.");
            if (since == -1 || reset_done)
                return other("Sync history was compacted. Full sync could not recover.");
            Result<void> reset = ok();
            on_ui([&] {
                if (!guard(vault_id))
                    return;
                auto db = m_context.lock_database();
                reset = reset_sync_checkpoint(*db, vault_id);
            });
            if (!reset)
                return failure(SyncFailureKind::Other, reset.error());
            log::info(sync_log_target, "Vault history was compacted; pulling the whole vault again");
            since = -1;
            reset_done = true;
            continue;
        }
        page_bytes += response->body.size();
        if (page_bytes > m_max_pull_bytes)
            return other(fmt::format("server sent more than {} bytes of pull pages in one sync", m_max_pull_bytes));
        auto page = decode_body<PullResponse>(*response);
        if (!page)
            return failure(SyncFailureKind::Other, page.error());
        // A page that promises more but does not move forward would loop for ever and could move the checkpoint
        // back.
        if (page->has_more && page->next_version <= since)
            return other(fmt::format("server pull page did not advance past version {}", since));
        if (page->items.size() > max_pull_page_items)
            return other(fmt::format("server pull page holds {} items, more than {}", page->items.size(),
                                     max_pull_page_items));
        if (++pages > max_pull_pages_per_sync)
            return other(fmt::format("server sent more than {} pull pages in one sync", max_pull_pages_per_sync));

        Result<void> applied = ok();
        bool accepted = false;
        on_ui([&] {
            if (!guard(vault_id))
                return;
            accepted = true;
            applied = apply_pull_items(m_context, page->items, &unreadable);
            if (!applied)
                return;
            auto count = load_vault_conflicts(m_context);
            if (!count) {
                applied = std::move(count).error();
                return;
            }
            if (*count == 0 && (!m_context.sync_status || m_context.sync_status->state != SyncStatus::State::Synced))
                m_context.sync_status = SyncStatus::synced();
        });
        if (!applied)
            return failure(SyncFailureKind::Other, applied.error());
        if (!accepted)
            return std::nullopt;

        if (unreadable.refused > 0 && !told_unreadable) {
            told_unreadable = true;
            log::warn(sync_log_target, "More than {} pulled vault items cannot be read here; the rest are not kept",
                      max_unreadable_kept_per_sync);
            // Those not kept are left on the server; this device does not get them, and the user is told so.
            on_ui([&] {
                if (guard(vault_id) && m_context.hooks.notify)
                    m_context.hooks.notify("Some vault items were not kept",
                                           fmt::format("More than {} items of this vault cannot be read by this "
                                                       "version of Vornhale; the rest were not kept on this device.",
                                                       max_unreadable_kept_per_sync));
            });
        }

        Result<void> saved = ok();
        bool stored = false;
        on_ui([&] {
            if (!guard(vault_id))
                return;
            stored = true;
            auto db = m_context.lock_database();
            saved = save_sync_checkpoint(*db, vault_id, page->next_version);
        });
        if (!saved)
            return failure(SyncFailureKind::Other, saved.error());
        if (!stored)
            return std::nullopt; // no checkpoint, so nothing to acknowledge

        auto ack = send_api_request(*m_client, ApiMethod::Post, "vaults/ack",
                                    json_bytes(json::to_value(AckRequest { vault_id, page->next_version })));
        if (!ack)
            return failure(SyncFailureKind::Other, ack.error());
        if (!is_success(ack->status)) {
            auto error = parse_api_error(ack->status, ack->body);
            if (auto f = auth_failure(error))
                return f;
            return other(server_error_text(error));
        }
        log::debug(sync_log_target, "Pulled {} vault items up to version {}", page->items.size(), page->next_version);

        since = page->next_version;
        if (page->has_more && page->next_version < page->latest_version)
            continue;

        Result<void> profiled = ok();
        on_ui([&] {
            if (!guard(vault_id) || !m_hooks.apply_profile || !page->profile)
                return;
            profiled = m_hooks.apply_profile(*page->profile);
        });
        if (!profiled)
            return failure(SyncFailureKind::Other, profiled.error());
        return std::nullopt;
    }
}

void SyncEngine::run_vault_sync(const Uuid& vault_id, uint64_t epoch)
{
    RunningGuard running(*this, m_context, epoch);
    auto same_epoch = [&] { return SYNC_EPOCH.load() == epoch; };
    if (!same_epoch())
        return;
    // The run belongs to the session in front when it starts: its account, and its device token and key, with
    // which every request of the run is signed to its end.
    SyncRun run { vault_id, epoch, std::nullopt };
    std::optional<DeviceSession> session;
    bool current = false;
    on_ui([&] {
        if (!guard(vault_id) || !same_epoch())
            return;
        current = true;
        if (m_hooks.active_account)
            run.account_id = m_hooks.active_account();
        session = current_device_session();
    });
    if (!current) {
        log::debug(sync_log_target, "Vault sync not started: the session it was asked for is locked or gone");
        return;
    }
    std::optional<DeviceSessionScope> pinned;
    if (session)
        pinned.emplace(std::move(session));
    SYNC_RERUN_REQUESTED.store(false);
    std::optional<SyncFailureKind> failed;
    // Changes left unpushed by a failure are tried again later on their own; rows that cannot be pushed are said in
    // the indicator once the run is through.
    auto finish = [&] {
        if (!same_epoch())
            return;
        bool gave_up = failed && (*failed == SyncFailureKind::SessionExpired || *failed == SyncFailureKind::AccessRevoked);
        if (failed && !gave_up && pushable_count(vault_id) > 0) {
            schedule_retry();
            return;
        }
        if (!failed) {
            std::lock_guard lock(m_retry_lock);
            m_retry_delay = std::chrono::milliseconds(0);
            m_retry_at.reset();
        }
        std::string text;
        {
            std::lock_guard lock(m_unpushable_lock);
            if (!failed && !m_unpushable.empty())
                text = fmt::format("{} vault {} cannot be pushed: {}", m_unpushable.size(),
                                   m_unpushable.size() == 1 ? "change" : "changes", m_unpushable_error);
        }
        if (!text.empty())
            on_ui([&] {
                if (guard(vault_id))
                    m_context.sync_status = SyncStatus { SyncStatus::State::Error, 0, text };
            });
    };
    while (true) {
        if (auto f = push_phase(vault_id)) {
            log::error(sync_log_target, "Vault flush failed: {}", f->error.to_string());
            handle_sync_failure(*f, run);
            failed = f->kind;
            finish();
            return;
        }
        if (!same_epoch())
            return;
        if (auto f = pull_phase(vault_id)) {
            log::error(sync_log_target, "Vault pull after flush failed: {}", f->error.to_string());
            failed = f->kind;
            if (handle_sync_failure(*f, run)) {
                finish();
                return;
            }
        }
        if (!same_epoch())
            return;
        // A session changed without a new epoch (a lock keeps it) refuses every step of this vault: going round
        // again would push the same rows for ever. Its next run starts when the session is back.
        current = false;
        on_ui([&] { current = guard(vault_id); });
        if (!current) {
            log::debug(sync_log_target, "Vault sync stopped: the session it ran for is locked or gone");
            return;
        }
        bool pending = pushable_count(vault_id) > 0;
        bool rerun = SYNC_RERUN_REQUESTED.exchange(false);
        if (!pending && !rerun) {
            finish();
            return;
        }
        if (!same_epoch())
            return;
        SYNC_RERUN_REQUESTED.store(false);
        failed.reset();
    }
}

} // namespace vh::app
