#include "app/accounts/device_session.h"
#include "app/accounts/session_manager.h"
#include "app/auth_screens/auth_screens.h"
#include "app/components/app_button.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/title_bar.h"
#include "base/log.h"
#include "ui/app.h"
#include "ui/div.h"

namespace vh::app {

namespace {

ui::AnyElement footer_link(const char* id, const char* label, void (*open)(ui::App&), ui::App& app)
{
    ui::Hsla hover = to_hsla(theme_colors(app).accent);
    return with_pointer_cursor(ui::div()
                                   .id(id)
                                   .text_color(to_hsla(theme_colors(app).foreground))
                                   .hover([hover](ui::Refinement r) { return std::move(r).text_color(hover); })
                                   .on_click([open](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                                       w.stop_propagation();
                                       open(a);
                                   })
                                   .child(ui::AnyElement(label)),
                               app);
}

ui::AnyElement title_bar(ui::Window& window, ui::App& app)
{
    Titlebar bar;
    bar.window_controls = true;
    bar.root_style.height = ui::px(32);
    return std::move(bar).render(window, app);
}

} // namespace

std::string website_page_url(std::string_view path) { return std::string(website_base_url) + "/" + std::string(path); }

void open_terms_page(ui::App& app) { app.platform().open_url(website_page_url("terms")); }
void open_privacy_page(ui::App& app) { app.platform().open_url(website_page_url("privacy")); }

void back_to_vault_clicked(ui::App& app)
{
    if (auto r = return_to_unlocked_account(app); !r)
        log::error("vornhale::screens::auth", "failed to return to unlocked account: {}", r.error().to_string());
}

ui::AnyElement auth_terms_footer(ui::App& app)
{
    return ui::div()
        .id("auth-terms-footer")
        .flex()
        .flex_row()
        .flex_wrap()
        .justify_center()
        .gap(ui::rems(0.125f))
        .text_size(ui::rems(0.875f))
        .text_color(to_hsla(theme_colors(app).muted_foreground))
        .child(ui::AnyElement("By continuing, you agree to our"))
        .child(footer_link("auth-terms-link", "terms of service", &open_terms_page, app))
        .child(ui::AnyElement("and"))
        // The full stop is no part of the link, yet never wraps away from it.
        .child(ui::div()
                   .flex()
                   .flex_row()
                   .child(footer_link("auth-privacy-link", "privacy policy", &open_privacy_page, app))
                   .child(ui::AnyElement(".")));
}

ui::AnyElement auth_back_to_vault_link(ui::Window& window, ui::App& app)
{
    auto look = small_button_look().gap(ui::rems(0.5f)).mt(ui::rems(0.5f)).child(ui::AnyElement("Back to vault"));
    primitives::Button b = app_button(with_pointer_cursor(std::move(look), app), "auth-back-to-vault", ButtonVariant::Ghost, app);
    b.on_click = [](ui::Window&, ui::App& a) { back_to_vault_clicked(a); };
    return ui::div().flex().justify_center().child(std::move(b).render(window, app));
}

ui::AnyElement AuthShell::render(ui::Window& window, ui::Context<AuthShell>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    const AuthRoute& route = router.read(app).current_route;
    if (scrolled_route != route) {
        scroll.set_offset({ 0, 0 });
        scrolled_route = route;
    }
    return ui::div()
        .id("auth-shell")
        .flex()
        .flex_col()
        .size_full()
        .bg(to_hsla(colours.background))
        .text_color(to_hsla(colours.foreground))
        .child(title_bar(window, app))
        // The area's padding above and below stays put: a screen taller than the window is cut 1 rem short of the
        // title bar and the footer instead of running under the footer's line.
        .child(ui::div()
                   .id("auth-screen-frame")
                   .flex()
                   .flex_col()
                   .flex_1()
                   .min_h(ui::px(0))
                   .w_full()
                   .py(ui::rems(1))
                   .child(vertical_scroll_root("auth-screen-area",
                                               ui::div().size_full().px(ui::rems(1)).child(ui::view_element(ui::AnyView(router))),
                                               scroll, window, app)
                              .flex_1()
                              .min_h(ui::px(0))
                              .w_full()))
        .child(ui::div()
                   .id("auth-shell-footer")
                   .flex()
                   .justify_center()
                   .pb(ui::rems(0.5f))
                   .text_size(ui::rems(0.875f))
                   .font_weight(500)
                   .text_color(to_hsla(colours.muted_foreground))
                   .child(ui::AnyElement(std::string(auth_footer_text))));
}

ui::AnyElement SyncingScreen::render(ui::Window& window, ui::Context<SyncingScreen>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    return ui::div()
        .id("syncing-screen")
        .flex()
        .flex_col()
        .size_full()
        .bg(to_hsla(colours.background))
        .child(title_bar(window, app))
        .child(ui::div()
                   .flex_1()
                   .flex()
                   .flex_col()
                   .items_center()
                   .justify_center()
                   .gap(ui::rems(1))
                   .child(loading_spinner(app, SpinnerLook { ui::rems(2), std::nullopt, std::nullopt }))
                   .child(ui::div()
                              .flex()
                              .flex_col()
                              .items_center()
                              .gap(ui::rems(0.5f))
                              .child(ui::div()
                                         .text_size(ui::rems(1.125f))
                                         .font_weight(500)
                                         .line_height(1.25f)
                                         .text_color(to_hsla(colours.foreground))
                                         .child(ui::AnyElement("Setting up your vault\u2026")))
                              .child(ui::div()
                                         .line_height(1.25f)
                                         .text_color(to_hsla(colours.muted_foreground))
                                         .child(ui::AnyElement("This may take a moment")))));
}

ui::AnyView auth_router_init(ui::Window&, ui::App& app)
{
    std::optional<Uuid> offered;
    if (AccountsApp* accounts = try_accounts_app(app))
        offered = restore_auth_session(*accounts);
    AuthRoute first = offered ? AuthRoute::unlock(*offered) : AuthRoute::sign_in();
    auto router = app.new_entity<primitives::Router<AuthRoute>>([&] {
        primitives::Router<AuthRoute> r(first);
        r.set_default_transition(
            primitives::RouteTransition { std::chrono::milliseconds(200), primitives::RouteTransitionKind::LayerFade });
        r.route(AuthRoute::sign_in(), [](ui::App& a) { return ui::AnyView(SigninScreen::create(a)); });
        r.route(AuthRoute::second(), [](ui::App& a) { return ui::AnyView(SignupScreen::create(a)); });
        r.route_variant<Uuid>(
            [](const AuthRoute& route) -> const Uuid* { return route.kind == 2 ? &route.account_id : nullptr; },
            [](const Uuid& id, ui::App& a) { return ui::AnyView(UnlockScreen::create(id, a)); });
        return r;
    });
    primitives::install_global_router(app, router);
    return ui::AnyView(app.new_entity<AuthShell>([&](ui::Context<AuthShell>& cx) {
        AuthShell shell(router);
        shell.router_watch = cx.observe(router, [](AuthShell&, auto, auto& c) { c.notify(); });
        return shell;
    }));
}

ui::AnyView new_syncing_screen(ui::Window&, ui::App& app)
{
    return ui::AnyView(app.new_entity<SyncingScreen>([] { return SyncingScreen {}; }));
}

} // namespace vh::app
