// Two screens that must be usable in the smallest window the program allows, driven with real X input, at the size
// of VH_SMALL_SIZE ("550x350" by default) in VH_SMALL_THEME "dark" (default) or "light": the sign-up screen with its
// field errors (the wheel reaches its heading, its "Sign in" link and "Create account", and both answer a click), and
// the "Host Key Changed" dialog (wholly in the window, its rows scroll between the header and the buttons, "Reject"
// answers). Screenshots go to the folder VH_SMALL_SHOTS.
//
// The program leads the walk: each step is a file "<n>.cmd" in VH_SMALL_STEPS with input lines in window
// coordinates; the script plays it with xdotool and answers with "<n>.done". It prints "check <name> <ok|bad>" lines
// and quits.
#include "app/auth_screens/auth_screens.h"
#include "app/components/theme_access.h"
#include "app/context/shell_theme.h"
#include "app/shots/programs.h"
#include "app/testing/shot_setup.h"
#include "app/testing/xvfb_steps.h"
#include "app/vault_lists/host_key_prompt_dialog.h"
#include "primitives/actions/register_actions.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/icon/icon_root.h"
#include "primitives/text/text_bindings.h"
#include "ui/div.h"

#include <cstdio>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;

namespace {

// The vertical extent of `inner` lies inside that of `outer` (a pixel of rounding allowed).
bool within_height(const ui::Bounds& inner, const ui::Bounds& outer)
{
    return inner.top() >= outer.top() - 1 && inner.bottom() <= outer.bottom() + 1;
}

// A window that shows only the host-key dialog, opened by the dialog anchor as an SSH tab opens it.
struct HostKeyStage {
    std::shared_ptr<const HostKeyDialogHandle> handle = std::make_shared<const HostKeyDialogHandle>();
    std::shared_ptr<std::optional<HostKeyQuestion>> pending = std::make_shared<std::optional<HostKeyQuestion>>();
    std::shared_ptr<bool> answered = std::make_shared<bool>(false);
    std::optional<Sender<uint8_t>> sender;

    ui::AnyElement render(ui::Window&, ui::Context<HostKeyStage>& cx)
    {
        std::weak_ptr<const HostKeyDialogHandle> link = handle;
        HostKeyTarget target { "web-01", "10.0.1.11:22", "10.0.1.11", 22, std::nullopt, std::nullopt };
        auto anchor = primitives::DialogAnchor<HostKeyPromptDialog>("shot-host-key-dialog")
                          .handle(*handle)
                          .panel_style(host_key_dialog_panel_style())
                          .content([link, pending = std::weak_ptr(pending), answered = answered, target,
                                    sender = sender](ui::Window&, ui::App& a) -> std::optional<ui::Entity<HostKeyPromptDialog>> {
                              auto h = link.lock();
                              auto cell = pending.lock();
                              if (!h || !cell || !*cell)
                                  return std::nullopt;
                              HostKeyQuestion question = std::move(**cell);
                              cell->reset();
                              return a.new_entity<HostKeyPromptDialog>([&] {
                                  return HostKeyPromptDialog(std::move(question), target, answered, sender, *h,
                                                             ui::FocusHandle::create().tab_stop(false));
                              });
                          })
                          .child([](bool, HostKeyDialogHandle) -> ui::AnyElement { return ui::div(); });
        return ui::div()
            .size_full()
            .bg(to_hsla(theme_colors(cx.app()).background))
            .child(ui::AnyElement(std::move(anchor)));
    }
};

} // namespace

int small_window_shot_main(int, char**)
{
    WindowAppearance appearance = app::testing::appearance_from_env("VH_SMALL_THEME");
    const ui::Size size = app::testing::window_size_from_env("VH_SMALL_SIZE", "550x350");
    const std::string shots = app::testing::env_or("VH_SMALL_SHOTS", "");
    auto steps = std::make_shared<app::testing::XvfbSteps>(app::testing::XvfbSteps { app::testing::env_or("VH_SMALL_STEPS", "") });
    int status = 0;

    ui::App::run([&](ui::App& app) {
        app::testing::load_shot_assets(app);
        primitives::set_icon_root("icons");
        primitives::register_widget_actions();
        primitives::install_tab_focus(app);
        primitives::single_line_input_bindings(app);
        app.bind_keys(primitives::tab_focus_key_bindings("!Terminal"));
        init_theme(app, ThemeChoice {}, appearance);
        install_widget_theme(app);

        ui::WindowOptions options;
        options.bounds = ui::Bounds { { 0, 0 }, size };
        options.title = "Vornhale small window";
        options.app_id = "vornhale-small-window-shot";
        auto opened = ui::open_window<AuthShell>(app, options, [](ui::Window& w, ui::App& a) {
            return *auth_router_init(w, a).downcast<AuthShell>();
        });
        if (!opened) {
            std::fprintf(stderr, "no window\n");
            status = 1;
            app.quit();
            return;
        }
        ui::WindowHandle<AuthShell> win = *opened;
        primitives::global_router<AuthRoute>(app).update(app, [](auto& r, auto& rcx) {
            (void)r.navigate(primitives::Navigation<AuthRoute>::push(AuthRoute::second()),
                             primitives::TransitionChoice::instant(), rcx);
        });

        app.spawn([=, &status](ui::AsyncApp cx) -> ui::Task<void> {
               auto check = [&](const char* name, bool good) { app::testing::print_check(name, good, status); };
               auto save = [&](const std::string& name) -> ui::Task<void> {
                   co_await cx.timer(350ms); // the scrollbar and caret settle
                   if (!shots.empty() && !ui::save_screen_png(shots + "/" + name + ".png"))
                       std::fprintf(stderr, "could not save %s\n", name.c_str());
               };
               auto step = [&](std::string lines) -> ui::Task<bool> {
                   co_return co_await app::testing::play_step(cx, steps.get(), std::move(lines));
               };
               auto settled = [&](const std::string& id) { return app::testing::settled_bounds(cx, win, id, 60); };
               auto signup_form = [&](ui::App& a) -> const FormOf<SignupField>* {
                   auto screen = primitives::global_router<AuthRoute>(a).read(a).current_view;
                   auto signup = screen ? screen->downcast<SignupScreen>() : std::nullopt;
                   return signup ? &signup->read(a).signup_form.read(a) : nullptr;
               };

               // Sign-up in the small window; Enter in the focused user name submits the empty form (the pointer
               // rests over the window, where a bare X server sends the keys).
               auto area = co_await settled("auth-screen-area");
               check("sign-up-shown", area.has_value());
               if (!area) {
                   (void)cx.update([](ui::App& a) { a.quit(); });
                   co_return;
               }
               std::string over_area = app::testing::centre_of(*area);
               (void)co_await step(over_area + "key Return\n");
               bool errors = co_await app::testing::wait_for(cx, [&](ui::App& a) {
                   const auto* f = signup_form(a);
                   return f && f->fields.front().error.has_value() && f->fields.back().error.has_value();
               }, 30);
               check("empty-submit-shows-field-errors", errors);

               // The wheel down reaches "Create account"; a click on it submits again.
               (void)co_await step(over_area + "wheeldown 15\n");
               auto submit = co_await settled("signup-submit");
               check("create-account-reached", submit && within_height(*submit, *area));
               co_await save("signup-errors-bottom");
               uint64_t attempts = 0;
               (void)cx.update([&](ui::App& a) { attempts = signup_form(a) ? signup_form(a)->submit_count : 0; });
               if (submit && within_height(*submit, *area))
                   (void)co_await step(app::testing::centre_of(*submit) + "click\n");
               check("create-account-answers-a-click", co_await app::testing::wait_for(cx, [&](ui::App& a) {
                   return signup_form(a) && signup_form(a)->submit_count > attempts;
               }, 30));

               // The wheel up reaches the icon, the heading and the "Sign in" link; the link answers a click.
               (void)co_await step(over_area + "wheelup 15\n");
               auto column = co_await settled("signup-column");
               check("heading-reached", column && column->top() >= area->top() - 1);
               // Cut mid-form, the screen ends 1 rem above the version footer: the footer's line never sits on a
               // half-shown field.
               auto footer = co_await settled("auth-shell-footer");
               check("footer-clear-of-the-form", footer && area->bottom() <= footer->top() - 15);
               auto link = co_await settled("signup-sign-in");
               check("sign-in-link-reached", link && within_height(*link, *area));
               co_await save("signup-errors-top");
               if (link && within_height(*link, *area))
                   (void)co_await step(app::testing::centre_of(*link) + "click\n");
               check("sign-in-link-answers-a-click", co_await app::testing::wait_for(cx, [](ui::App& a) {
                   return primitives::global_router<AuthRoute>(a).read(a).current_route == AuthRoute::sign_in();
               }, 30));
               // The sign-in screen once its fade has ended, from its top.
               (void)co_await app::testing::wait_for(cx, [](ui::App& a) {
                   return !primitives::global_router<AuthRoute>(a).read(a).active_transition.has_value();
               }, 30);
               co_await save("signin");

               // The "Host Key Changed" dialog in a second window of the same size, mapped over the first; the steps
               // from here on are in its coordinates.
               auto [tx, rx] = channel<uint8_t>();
               auto stage = cx.update([&](ui::App& a) -> std::optional<ui::WindowHandle<HostKeyStage>> {
                   ui::WindowOptions second;
                   second.bounds = ui::Bounds { { 0, 0 }, size };
                   second.title = "Vornhale small dialog";
                   second.app_id = "vornhale-small-window-shot";
                   auto h = ui::open_window<HostKeyStage>(a, second, [&](ui::Window&, ui::App& b) {
                       return b.new_entity<HostKeyStage>([&] {
                           HostKeyStage s;
                           s.sender = tx;
                           *s.pending = HostKeyQuestion {
                               "ssh-ed25519", "SHA256:q7wVxkU5cZ0pR9m3bYtN2hJ8fL4eG6aD1sK0vX9uT3w",
                               "SHA256:Zk3mB8nQ1vW5xC7yR2tE9uI4oP6aS0dF3gH8jK1lL2m" };
                           return s;
                       });
                   });
                   if (!h)
                       return std::nullopt;
                   return *h;
               });
               if (!stage || !*stage) {
                   check("dialog-window", false);
                   (void)cx.update([](ui::App& a) { a.quit(); });
                   co_return;
               }
               ui::WindowHandle<HostKeyStage> dialog_win = **stage;
               (void)co_await step("window ^Vornhale small dialog$\n");
               // The anchor takes the handle when it is first drawn; the dialog opens after that, as a tab's does.
               co_await cx.timer(300ms);
               (void)cx.update([&](ui::App& a) {
                   (void)dialog_win.update(a, [](HostKeyStage& s, ui::Window& w, ui::Context<HostKeyStage>& c) {
                       s.handle->set_open(true, w, c.app());
                   });
               });
               auto dialog_settled = [&](const std::string& id) {
                   return app::testing::settled_bounds(cx, dialog_win, id, 60);
               };
               ui::Bounds window_area { { 0, 0 }, size };
               auto panel = co_await dialog_settled("dialog-panel");
               check("dialog-in-the-window", panel && within_height(*panel, window_area));
               auto reject = co_await dialog_settled("host-key-reject");
               auto replace = co_await dialog_settled("host-key-replace");
               check("buttons-in-the-window", reject && replace && within_height(*reject, window_area)
                                                  && within_height(*replace, window_area));
               co_await save("host-key-changed-top");
               auto body = co_await dialog_settled("dialog-scroll-content");
               if (body)
                   (void)co_await step(app::testing::centre_of(*body) + "wheeldown 10\n");
               auto presented = co_await dialog_settled("host-key-detail-Presented");
               check("presented-row-reached", body && presented && within_height(*presented, *body));
               co_await save("host-key-changed-bottom");
               if (reject && within_height(*reject, window_area))
                   (void)co_await step(app::testing::centre_of(*reject) + "click\n");
               bool rejected = false;
               for (int i = 0; i < 30 && !rejected; ++i) {
                   auto got = rx.try_recv();
                   rejected = got && *got == uint8_t(HostKeyDecision::Reject);
                   if (!rejected)
                       co_await cx.timer(100ms);
               }
               check("reject-answers-a-click", rejected);
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
    return status;
}
