/*
 * Feeds one SSH session's events into a ConnectionProgress and draws the tab from it: the terminal
 * alone once the overlay has faded, otherwise the terminal under a connection card. Coroutine
 * tasks spawned by the constructor deliver updates, the end of the stream and an animation tick;
 * they hold the view weakly and stop once it is gone. A prompt travels in two stages:
 * handle_session_event stores the question in a shared cell and raises a flag, then render opens
 * the dialog, whose builder takes the question out of the cell. Dialog and button callbacks
 * capture shared cells, senders and copies instead of the view, so they work without it.
 * Destroying the view sends Close to the session and leaves the joining of its threads to a
 * detached thread.
 */
#include "app/ssh_view/ssh_terminal_view.h"

#include "app/components/app_button.h"
#include "app/components/controls.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/context/app_hosts.h"
#include "app/ssh_view/connect_timeline.h"
#include "app/storage/settings_state.h"
#include "app/vault/vault_store.h"
#include "base/log.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/icon/icon.h"
#include "ui/text.h"
#include "ui/transition.h"
#include "ui/ui_channel.h"

namespace vh::app {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view view_log_target = "vornhale::components::ssh::view";

// Runs fn on the view and reports whether it ran. False covers both a failed app update and a view
// that has gone, so the task loops can take it as their signal to end. fn has finished by the time
// this returns, which is why callers may capture their locals by reference.
template<typename F>
bool update_view(const ui::WeakEntity<SshTerminalView>& self, ui::AsyncApp& cx, F&& fn)
{
    auto done = cx.update([&](ui::App& app) {
        auto view = self.upgrade();
        if (!view)
            return false;
        view->update(app, [&](SshTerminalView& v, ui::Context<SshTerminalView>& c) { fn(v, c); });
        return true;
    });
    return done.has_value() && *done;
}

// The parameters are taken by value because a coroutine outlives the call that started it:
// references to the caller's arguments would dangle after the first co_await. The loop ends when
// the channel closes or the view is gone.
ui::Task<void> status_task(ui::WeakEntity<SshTerminalView> self, ui::AsyncApp cx,
                           std::shared_ptr<ui::UiReceiver<SshConnectionState>> updates)
{
    for (;;) {
        auto update = co_await updates->recv();
        if (!update)
            co_return; // every sender is done
        if (!update_view(self, cx, [&](SshTerminalView& v, ui::Context<SshTerminalView>& c) {
                v.handle_session_event(std::move(*update), c);
            }))
            co_return;
    }
}

// Waits for a single message. If the channel closes without a StreamEnded, the progress is left as
// it is and the view is not told anything.
ui::Task<void> stream_task(ui::WeakEntity<SshTerminalView> self, ui::AsyncApp cx,
                           std::shared_ptr<ui::UiReceiver<StreamEnded>> ends)
{
    auto ended = co_await ends->recv();
    if (!ended)
        co_return;
    update_view(self, cx, [](SshTerminalView& v, ui::Context<SshTerminalView>& c) { v.on_stream_closed(c); });
}

// Repaints about every 16 ms while the displayed step is still catching up, and ends at the first
// tick that finds nothing to animate. It is not started again: later steps are paced by the notify
// in handle_session_event and the frame request in render.
ui::Task<void> animation_task(ui::WeakEntity<SshTerminalView> self, ui::AsyncApp cx)
{
    for (;;) {
        co_await cx.timer(16ms);
        bool animating = false;
        if (!update_view(self, cx, [&](SshTerminalView& v, ui::Context<SshTerminalView>& c) {
                animating = v.progress().displayed_step(c.now()).animating;
                if (animating)
                    c.notify();
            }))
            co_return;
        if (!animating)
            co_return;
    }
}

// Takes the shared cell instead of an id, so the id is looked up when the button is clicked, not
// when it is drawn. An empty cell or an absent tab manager makes this a no-op.
void close_tab(const std::shared_ptr<std::optional<TabId>>& cell, ui::App& app)
{
    if (!cell || !*cell)
        return;
    auto manager = tab_manager(app);
    if (!manager)
        return;
    // Copied out first, so that closing the tab works on its own id whatever happens to the cell
    // meanwhile.
    TabId id = **cell;
    manager->update(app, [&](TabManager& tabs, ui::Context<TabManager>& cx) { tabs.close_tab(id, cx); });
}

// Falls back to the default family where no settings global is installed, since app_settings is
// only asked when that global exists.
std::string terminal_font_family(ui::App& app)
{
    if (app.has_global<AppSettingsState>())
        return app_settings(app).terminal.font_family;
    return std::string(default_terminal_font_family);
}

} // namespace

// m_args is declared before m_progress and so is initialised first; m_progress reads its
// autocomplete flag from m_args, because args has been moved from by then. Swapping the two
// declarations in the class would break this.
SshTerminalView::SshTerminalView(SshTerminalViewArgs args, ui::Context<SshTerminalView>& cx)
    : m_args(std::move(args)), m_progress(m_args.remote_autocomplete_enabled, cx.now()),
      m_host_key_dialog(std::make_shared<const HostKeyDialogHandle>()),
      m_pending_host_key(std::make_shared<std::optional<HostKeyQuestion>>()),
      m_host_key_answered(std::make_shared<bool>(false)),
      m_companion_dialog(std::make_shared<const CompanionDialogHandle>()),
      m_pending_companion(std::make_shared<std::optional<CompanionPrompt>>()),
      m_companion_answered(std::make_shared<bool>(false))
{
    // The handler captures the answered flag and its own copy of the sender, not this: the view
    // can be moved, which would leave a captured pointer stale. The lambda is mutable because the
    // sender is handed on as a modifiable optional.
    m_host_key_dialog->set_handler(
        [answered = m_host_key_answered, sender = std::optional(m_args.host_key_decisions)](ui::App&) mutable {
            host_key_dialog_dismissed(answered, sender);
        });
    // A dialog that goes away with the flag still false counts as ContinueWithout, so the session
    // gets a decision even when no button was used. The flag is then cleared, because the same
    // cell serves the next companion question.
    m_companion_dialog->set_handler(
        [answered = m_companion_answered, sender = m_args.companion_decisions](ui::App&) mutable {
            if (!*answered)
                (void)sender.send(static_cast<uint8_t>(CompanionDecision::ContinueWithout));
            *answered = false;
        });

    auto& dispatcher = cx.app().dispatcher();
    // Both receivers are moved out of m_args here, so m_args.updates and m_args.stream_end must
    // not be read afterwards. The shared_ptr lets the spawn lambda and the coroutine it starts own
    // the same receiver.
    auto updates = std::make_shared<ui::UiReceiver<SshConnectionState>>(dispatcher, std::move(m_args.updates));
    auto ends = std::make_shared<ui::UiReceiver<StreamEnded>>(dispatcher, std::move(m_args.stream_end));
    // Each task gets a weak entity. A strong one would let a task waiting on its channel keep the
    // view alive, and the destructor that closes the session would then not run.
    m_status_task.emplace(cx.spawn([updates](ui::WeakEntity<SshTerminalView> self, ui::AsyncApp acx) {
        return status_task(std::move(self), std::move(acx), updates);
    }));
    m_stream_task.emplace(cx.spawn([ends](ui::WeakEntity<SshTerminalView> self, ui::AsyncApp acx) {
        return stream_task(std::move(self), std::move(acx), ends);
    }));
    m_animation_task.emplace(cx.spawn([](ui::WeakEntity<SshTerminalView> self, ui::AsyncApp acx) {
        return animation_task(std::move(self), std::move(acx));
    }));
}

// Moving empties the session pointer of the source, so the destructor of the moved-from view
// returns early and only the view that holds the session sends Close.
SshTerminalView::SshTerminalView(SshTerminalView&&) noexcept = default;

SshTerminalView::~SshTerminalView()
{
    // Null for a view that was moved from or was built without a session; there is nothing to
    // close or join then.
    if (!m_args.session)
        return;
    // The session ends on Close; its threads finish once the terminal's runtime has gone too, so they are
    // joined off the UI thread.
    auto session = std::move(m_args.session);
    log::debug(view_log_target, "the tab's view is gone: its SSH session closes");
    (void)session->handle.commands.send(core::cmd::Close {});
    // The detached thread becomes the sole owner of the session. Both std::thread members must be
    // joined before the session is destroyed, since destroying a joinable std::thread calls
    // std::terminate; the joinable checks are there because joining a thread that was never
    // started throws.
    std::thread([session = std::move(session)]() mutable {
        if (session->bridge.joinable())
            session->bridge.join();
        if (session->helper.joinable())
            session->helper.join();
    }).detach();
}

// Splits updates in two: detected host metadata goes to the tab icon and the vault and returns
// without touching the progress or asking for a repaint, while everything else goes through
// m_progress.apply, whose effects say which question to open.
void SshTerminalView::handle_session_event(SshConnectionState update, ui::Context<SshTerminalView>& cx)
{
    if (auto* metadata = std::get_if<ssh_state::HostMetadataDetected>(&update)) {
        if (m_args.tab_id && *m_args.tab_id) {
            // The tab needs some icon, so a rejected name becomes "server"; "os/debian", for
            // example, is kept. The fallback is for the tab only: persist_detected_host_metadata
            // filters the raw value again without it, so a rejected icon does not replace one
            // already stored.
            std::string icon = stored_os_icon(metadata->icon).value_or("server");
            if (auto manager = tab_manager(cx.app())) {
                TabId id = **m_args.tab_id;
                manager->update(cx.app(), [&](TabManager& tabs, ui::Context<TabManager>& tcx) {
                    tabs.set_tab_icon(id, TabIcon::host(icon), tcx);
                });
            }
        }
        // Runs even when the tab has no id yet, because the vault record is found by host id.
        persist_detected_host_metadata(*metadata, cx.app());
        return;
    }
    // Both questions are copied out before apply, which takes the update by move; reading the
    // prompt after that call would read a moved-from value.
    std::optional<HostKeyQuestion> question;
    if (auto* prompt = std::get_if<ssh_state::HostKeyPrompt>(&update))
        question = HostKeyQuestion { prompt->prompt.key_type, prompt->prompt.fingerprint,
                                     prompt->prompt.previous_fingerprint };
    std::optional<CompanionPrompt> companion = companion_prompt_from_state(update);
    ProgressEffects effects = m_progress.apply(std::move(update), cx.now());
    // The cell is filled before the flag is raised, as the dialog builder returns no dialog for an
    // empty cell. A second question arriving before the builder has taken the first replaces it.
    if (effects.open_host_key_prompt) {
        // What a real-window check waits on before it answers.
        log::debug(view_log_target, "host key question for {}", m_args.host_name);
        *m_pending_host_key = std::move(question);
        // Only a request: the dialog needs a window and a laid-out anchor, which this method does
        // not have, so render does the opening.
        m_host_key_prompt_open = true;
    }
    if (effects.open_companion_prompt) {
        *m_pending_companion = std::move(companion);
        m_companion_prompt_open = true;
    }
    cx.notify();
}

// Asks for a repaint only if the progress changed. When the stream ends before Connected has
// arrived, the progress just remembers it and returns false; a later Connected then turns into the
// closed state.
void SshTerminalView::on_stream_closed(ui::Context<SshTerminalView>& cx)
{
    if (m_progress.on_stream_closed(cx.now()))
        cx.notify();
}

// Unlike on_stream_closed, this sets the closed state and repaints without a condition.
void SshTerminalView::set_connection_closed(ui::Context<SshTerminalView>& cx)
{
    m_progress.set_connection_closed(cx.now());
    cx.notify();
}

// Merges the detected values into the saved host and writes it back only when something differs. A
// value that was not detected, or that the filters reject, leaves the stored field alone.
void SshTerminalView::persist_detected_host_metadata(const ssh_state::HostMetadataDetected& metadata, ui::App& app)
{
    // The name comes from the remote host and goes to the vault and every device: no control characters, bounded.
    std::optional<std::string> os = stored_os_name(metadata.os);
    std::optional<std::string> icon = stored_os_icon(metadata.icon);
    if (!os && !icon)
        return;
    // Without an open vault context there is nowhere to store the values, and they are dropped
    // quietly.
    auto* g = app.try_global<AppVaultContext>();
    if (!g || !g->context)
        return;
    VaultContext& context = *g->context;
    // If the host is no longer in the vault, the loop finds no match and nothing is written, so a
    // deleted host is not created again by its open tab.
    for (const auto& entry : context.items().hosts()) {
        if (entry.id != m_args.host_id)
            continue;
        // Works on a copy of the whole record, because the upsert below writes the full host and
        // the other fields must survive.
        SshHost host = entry.record;
        // An absent value counts as unchanged. With the stored os equal to the detected one and no
        // icon detected, both halves are true and the write is skipped, which spares the vault a
        // write at each reconnect.
        if ((!os || host.os == os) && (!icon || host.icon == icon))
            return;
        if (os)
            host.os = os;
        if (icon)
            host.icon = icon;
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { VaultItemKind::SshHost, entry.id,
                                                                       json::to_value(host) } } };
        // A failed write is logged and otherwise ignored; the connection does not depend on it.
        if (auto written = write_vault_item(context, batch); !written.has_value())
            log::error(view_log_target, "failed to persist detected host metadata: {}", written.error().to_string());
        // Leaves the loop right after the write, so the iteration does not go on over a host list
        // that the write may have changed.
        return;
    }
}

// Builds one anchor per dialog, each with an empty div as its child, since the dialogs are opened
// through their handles and not by a click. The content lambdas run later, when a dialog needs its
// body.
ui::AnyElement SshTerminalView::render_dialogs(ui::Window&, ui::App&)
{
    std::weak_ptr<const HostKeyDialogHandle> host_key_link = m_host_key_dialog;
    // The second field joins host and port for display: hostname "box" with port 2222 gives
    // "box:2222". The target is captured by value, so the builder does not reach back into the
    // view.
    HostKeyTarget target { m_args.host_name, m_args.hostname + ":" + std::to_string(m_args.port), m_args.hostname,
                           m_args.port, std::nullopt, m_args.host_id };
    auto host_key = primitives::DialogAnchor<HostKeyPromptDialog>("ssh-host-key-dialog")
                        .handle(*m_host_key_dialog)
                        .panel_style(host_key_dialog_panel_style())
                        .content([host_key_link, pending = std::weak_ptr(m_pending_host_key),
                                  answered = std::weak_ptr(m_host_key_answered), target,
                                  sender = m_args.host_key_decisions](ui::Window&, ui::App& a)
                                     -> std::optional<ui::Entity<HostKeyPromptDialog>> {
                            auto handle = host_key_link.lock();
                            auto cell = pending.lock();
                            auto flag = answered.lock();
                            // Returning nullopt means no dialog: either the view's shared cells
                            // are gone or the question has already been taken.
                            if (!handle || !cell || !flag || !*cell)
                                return std::nullopt;
                            // Moving the value out of an optional leaves it engaged, holding a
                            // moved-from question. The reset below is what marks it as taken;
                            // without it, another build would show a question with its contents
                            // gone.
                            HostKeyQuestion question = std::move(**cell);
                            cell->reset();
                            return a.new_entity<HostKeyPromptDialog>([&] {
                                return HostKeyPromptDialog(std::move(question), target, flag, sender, *handle,
                                                           ui::FocusHandle::create().tab_stop(false));
                            });
                        })
                        .child([](bool, HostKeyDialogHandle) -> ui::AnyElement { return ui::div(); });

    std::weak_ptr<const CompanionDialogHandle> companion_link = m_companion_dialog;
    // The label is read through host_label here and again in the card's header, so the view must
    // be given a non-null host_label.
    auto companion = primitives::DialogAnchor<CompanionPromptDialog>("ssh-companion-dialog")
                         .handle(*m_companion_dialog)
                         .panel_style([previous = primitives::themed_panel_style()](ui::StyleRefinement r, ui::App& a) {
                             // The themed style is applied first and the width after it, so 500 px
                             // wins over any width the theme sets.
                             if (previous && *previous)
                                 r = (*previous)(std::move(r), a);
                             r.width = ui::px(500);
                             return r;
                         })
                         .content([companion_link, pending = std::weak_ptr(m_pending_companion),
                                   answered = std::weak_ptr(m_companion_answered), label = *m_args.host_label,
                                   host_id = m_args.host_id, sender = m_args.companion_decisions](ui::Window&, ui::App& a)
                                      -> std::optional<ui::Entity<CompanionPromptDialog>> {
                             auto handle = companion_link.lock();
                             auto cell = pending.lock();
                             auto flag = answered.lock();
                             if (!handle || !cell || !flag || !*cell)
                                 return std::nullopt;
                             // Same hand-over as for the host key: take the prompt, then reset the
                             // cell so that it is used once.
                             CompanionPrompt prompt = std::move(**cell);
                             cell->reset();
                             return a.new_entity<CompanionPromptDialog>([&] {
                                 return CompanionPromptDialog(std::move(prompt), label, host_id, sender, flag, *handle,
                                                              ui::FocusHandle::create().tab_stop(false));
                             });
                         })
                         .child([](bool, CompanionDialogHandle) -> ui::AnyElement { return ui::div(); });
    return ui::div().child(ui::AnyElement(std::move(host_key))).child(ui::AnyElement(std::move(companion)));
}

// Draws the card from one reading of the clock, so that the rows and the status line agree within
// a frame. The view id goes into the element ids, which keeps the state of one tab's card apart
// from another's.
ui::AnyElement SshTerminalView::render_overlay(ui::EntityId view, float opacity, ui::Window& window, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    ui::Instant now = window.now();
    const bool failed = m_progress.failed();
    std::string family = terminal_font_family(app);

    // The host is looked up again at failure time, so Reconnect uses the record as it is saved
    // now. If the host has been removed this stays empty and the card offers only Close.
    std::optional<SshHost> reconnect_host;
    if (failed && app.has_global<VaultItems>()) {
        for (const auto& entry : app.global<VaultItems>().hosts())
            if (entry.id == m_args.host_id) {
                reconnect_host = entry.record;
                break;
            }
    }

    ui::AnyElement badge_content = failed
        ? primitives::icon("xmark", ui::rems(0.75f), to_hsla(c.red))
        : loading_spinner(app, SpinnerLook { ui::rems(0.75f), to_hsla(c.yellow), std::nullopt });
    // The box is relative so that the absolute badge is placed against the icon; the negative
    // offsets let it overhang the lower right corner by 6 px.
    auto icon_box = ui::div()
                        .relative()
                        .child(HostIcon { m_args.host_icon, std::nullopt, HostIconSize::Medium }.render(window, app))
                        .child(ui::div()
                                   .absolute()
                                   .right(ui::px(-6))
                                   .bottom(ui::px(-6))
                                   .size(ui::rems(1))
                                   .rounded_full()
                                   .bg(to_hsla(c.surface))
                                   .flex()
                                   .items_center()
                                   .justify_center()
                                   .child(std::move(badge_content)));
    // The zero minimum width lets the text column shrink below the width of its text. A flex item
    // otherwise refuses to, and a long host label would push the card's content out instead of
    // being truncated.
    auto header = ui::div()
                      .flex()
                      .flex_row()
                      .items_center()
                      .gap(ui::rems(0.75f))
                      .pt(ui::rems(1))
                      .px(ui::rems(1.5f))
                      .child(std::move(icon_box))
                      .child(ui::div()
                                 .flex()
                                 .flex_col()
                                 .flex_1()
                                 .min_w(ui::px(0))
                                 .child(ui::div()
                                            .id("ssh-overlay-title")
                                            .font_weight(500)
                                            .text_size(ui::rems(0.875f))
                                            .line_height(1.25f)
                                            .truncate()
                                            .child(ui::text(failed ? "Connection Failed" : "Establishing Connection")))
                                 .child(ui::div()
                                            .text_size(ui::rems(0.75f))
                                            .line_height(1.25f)
                                            .font_family(family)
                                            .text_color(to_hsla(c.muted_foreground))
                                            .truncate()
                                            .child(ui::text(*m_args.host_label))));
    // Calling child on std::move(header) appends in place and the result is dropped; header itself
    // is still used below. The rows, footer and buttons are built in the same way.
    if (!failed) {
        ui::Hsla muted = to_hsla(c.muted_foreground);
        std::move(header).child(ui::div()
                                    .flex()
                                    .flex_row()
                                    .items_center()
                                    .gap(ui::rems(0.375f))
                                    .child(render_connecting_dot(view, 0, muted))
                                    .child(render_connecting_dot(view, 1, muted))
                                    .child(render_connecting_dot(view, 2, muted)));
    }

    TimelineInputs timeline { m_progress.look_inputs(now), m_progress.remote_autocomplete_enabled,
                              m_progress.autocomplete_status };
    // Four steps, or five with remote autocomplete. The same flag goes into the timeline inputs,
    // so the row indices and the step numbers refer to the same list.
    const auto& steps = connect_steps(m_progress.remote_autocomplete_enabled);
    auto rows = ui::div().flex().flex_col().py(ui::rems(1.25f)).px(ui::rems(1.5f));
    for (size_t i = 0; i < steps.size(); ++i)
        std::move(rows).child(render_connect_step_row(view, uint8_t(i), steps[i], timeline, window, app));

    auto footer = ui::div()
                      .flex()
                      .flex_col()
                      .gap(ui::rems(0.75f))
                      .border_t(1)
                      .border_color(to_hsla(c.border))
                      .py(ui::rems(1))
                      .px(ui::rems(1.5f))
                      .child(ui::div()
                                 .id("ssh-overlay-status")
                                 .text_size(ui::rems(0.75f))
                                 .font_family(family)
                                 .text_color(to_hsla(failed ? c.red : c.muted_foreground))
                                 .child(ui::text(m_progress.status_line(now))));
    if (failed) {
        // on_click is auto because the two buttons pass closures of different types.
        auto button = [&](const char* id, const char* label, ButtonVariant variant, auto on_click) {
            auto look = small_button_look()
                            .on_click(std::move(on_click))
                            .child(ui::text(label));
            return app_button(with_pointer_cursor(std::move(look), app), id, variant, app).render(window, app);
        };
        auto buttons = ui::div().flex().flex_row().justify_end().gap(ui::rems(0.5f));
        std::move(buttons).child(button("ssh-overlay-close", "Close", ButtonVariant::Outline,
                                        [cell = m_args.tab_id](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                                            w.stop_propagation();
                                            close_tab(cell, a);
                                        }));
        if (reconnect_host) {
            // Everything the click needs is captured by value, because close_tab may destroy the
            // view before reconnect runs. An empty reconnect function is checked for, since
            // calling one throws std::bad_function_call; the click then only closes the tab.
            std::move(buttons).child(button(
                "ssh-overlay-reconnect", "Reconnect", ButtonVariant::Primary,
                [cell = m_args.tab_id, host = *reconnect_host, id = m_args.host_id,
                 reconnect = m_args.reconnect](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                    w.stop_propagation();
                    close_tab(cell, a);
                    if (reconnect)
                        reconnect(id, host, a);
                }));
        }
        std::move(footer).child(std::move(buttons));
    }

    // The opacity covers the background and the card together, so the terminal beneath shows
    // through gradually as the overlay fades.
    return ui::div()
        .id("ssh-overlay")
        .absolute()
        .inset(ui::px(0))
        .opacity(opacity)
        .bg(to_hsla(c.background))
        .flex()
        .items_center()
        .justify_center()
        .child(ui::div()
                   .id("ssh-overlay-card")
                   .text_color(to_hsla(c.foreground))
                   .w(ui::px(384))
                   .rounded(16)
                   .border(1)
                   .border_color(to_hsla(c.border))
                   .bg(to_hsla(c.surface))
                   .flex()
                   .flex_col()
                   .child(std::move(header))
                   // As in the dialogs: the steps scroll so that the header and the buttons stay in a small window.
                   .child(dialog_scroll_body(ssh_view_element_id(view, "ssh-overlay-steps"), std::move(rows),
                                             m_overlay_scroll, window, app))
                   .child(std::move(footer)));
}

// Evaluates the fade before any early return, so that the transition is advanced on every render,
// and then chooses between the bare terminal and the terminal with overlay and dialogs.
ui::AnyElement SshTerminalView::render(ui::Window& window, ui::Context<SshTerminalView>& cx)
{
    ui::App& app = cx.app();
    ui::Instant now = window.now();
    float target = m_progress.overlay_target(now);
    // Each tab's own fade: a tab shown for the first time starts at its target (no fade-in), and a connected tab
    // switched to never takes over a connecting tab's card.
    float opacity = std::clamp(ui::use_transition_f32(window, ssh_view_element_id(cx.entity_id(), "ssh-overlay"),
                                                      overlay_fade_duration,
                                                      ui::easing::ease_out_quint, target, target),
                               0.0f, 1.0f);
    auto terminal = ui::view_element(ui::AnyView(m_args.terminal_view));
    // Below one percent the overlay is treated as gone: at 0.005 just the terminal is returned.
    // The dialog anchors are left out too, so a prompt flag raised now stays set until a frame
    // draws the overlay again.
    if (opacity < 0.01f)
        return ui::div().size_full().child(std::move(terminal));

    // The step pacing runs while the render is asked for again.
    if (m_progress.displayed_step(now).animating)
        window.request_animation_frame();

    // The anchors register on this frame's layout; the dialogs open right after it.
    if (m_host_key_prompt_open) {
        // Cleared before the deferred call, so the next frame does not open the dialog a second
        // time. The lambda holds a copy of the handle and does not need the view.
        m_host_key_prompt_open = false;
        window.defer([handle = *m_host_key_dialog](ui::Window& w, ui::App& a) { handle.set_open(true, w, a); });
    }
    if (m_companion_prompt_open) {
        m_companion_prompt_open = false;
        window.defer([handle = *m_companion_dialog](ui::Window& w, ui::App& a) { handle.set_open(true, w, a); });
    }
    // The terminal is added before the overlay so that the overlay is painted on top of it.
    return ui::div()
        .size_full()
        .relative()
        .child(render_dialogs(window, app))
        .child(ui::div()
                   .absolute()
                   .inset(ui::px(0))
                   .child(std::move(terminal))
                   .child(render_overlay(cx.entity_id(), opacity, window, app)));
}

} // namespace vh::app
