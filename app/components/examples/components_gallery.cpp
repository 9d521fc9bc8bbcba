// The application components in one real window, for screenshots in both default themes and the real-window test.
// VH_COMPONENTS_THEME "dark" (default) or "light". With VH_COMPONENTS_SHOT=path the gallery prints "ready" once
// drawn, waits until the file named by VH_COMPONENTS_GO exists (the test moves the pointer and the focus first),
// saves the screen, prints "check <name> <ok|bad> ..." lines for a few pixels and quits.
#include "app/assets/asset_source.h"
#include "app/assets/app_assets.h"
#include "app/components/app_button.h"
#include "app/components/avatar.h"
#include "app/components/confirm.h"
#include "app/components/controls.h"
#include "app/components/dialog_header.h"
#include "app/components/empty_state.h"
#include "app/components/folder_icon.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/toast_card.h"
#include "app/components/vault_card.h"
#include "app/shots/programs.h"
#include "app/testing/shot_setup.h"
#include "app/theme/app_theme.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/icon/icon.h"
#include "ui/div.h"
#include "ui/screen_capture.h"
#include "ui/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace vh;
using namespace vh::app;

namespace {

ui::AnyElement caption(const char* text, ui::App& app)
{
    return ui::div().text_size(ui::rems(0.75f)).text_color(to_hsla(theme_colors(app).muted_foreground)).child(ui::text(text));
}

ui::Div section(const char* title, ui::App& app)
{
    return ui::div().flex().flex_col().gap(ui::px(6)).child(caption(title, app));
}

ui::AnyElement button(const char* id, const char* label, ButtonVariant variant, bool disabled, ui::Window& w, ui::App& app)
{
    auto look = small_button_look().child(ui::text(label));
    primitives::Button b = app_button(with_pointer_cursor(std::move(look), app), id, variant, app);
    *b.disabled = disabled;
    return std::move(b).render(w, app);
}

primitives::ToastRenderContext toast_context(uint64_t id, bool hovered)
{
    return { primitives::ToastKey("gallery-" + std::to_string(id)), {}, id, ui::FocusHandle::create(), hovered, false, false };
}

struct Gallery {
    ConfirmState confirm = confirm_state_new();
    std::optional<ui::Entity<ConfirmationPanel>> panel;
    ui::ListState list { 0, ui::ListAlignment::Top, 200 };
    bool toggle_on { true };
    std::vector<std::shared_ptr<ToastCardContent>> toasts;

    ui::AnyElement render(ui::Window& w, ui::Context<Gallery>& cx)
    {
        ui::App& app = cx.app();
        const ThemeColors& c = theme_colors(app);
        if (!panel) {
            confirm.content->title = "Delete group?";
            confirm.content->message = "\"Production\" will be removed from your vault. This action cannot be undone.";
            confirm.content->confirm_label = "Delete";
            confirm.content->destructive = true;
            panel = app.new_entity<ConfirmationPanel>(
                [&] { return ConfirmationPanel(confirm.dialog, confirm.content, dialog_focus_handle(app)); });
        }
        if (toasts.empty()) {
            auto make = [](AppToast t) {
                auto content = std::make_shared<ToastCardContent>();
                content->title = t.title;
                content->message = t.message;
                content->icon = std::string(toast_kind_icon(t.kind));
                content->kind = t.kind;
                content->loading = t.loading;
                content->progress = t.progress;
                content->actions = t.actions;
                return content;
            };
            toasts.push_back(make({ .title = "Copied to clipboard" }));
            toasts.push_back(make({ .title = "Public key installed", .message = "Installed on 2 hosts. Already present on 1 host.",
                                    .kind = ToastKind::Success }));
            toasts.push_back(make({ .title = "Uploading 3 files", .message = "report.pdf",
                                    .progress = [] { return 0.42f; }, .loading = true, .kind = ToastKind::Error }));
            toasts.push_back(make({ .title = "Update available", .message = "Version 0.1.4 is ready to install.",
                                    .actions = [](const primitives::ToastRenderContext&, ui::Window& win, ui::App& a) -> ui::AnyElement {
                                        return button("toast-retry", "Restart", ButtonVariant::Primary, false, win, a);
                                    },
                                    .kind = ToastKind::Warning }));
        }

        auto buttons = section("Buttons: primary, ghost, outline, destructive, disabled", app)
                           .child(ui::div()
                                      .flex()
                                      .flex_row()
                                      .gap(ui::px(8))
                                      .items_center()
                                      .child(button("b-primary", "Save", ButtonVariant::Primary, false, w, app))
                                      .child(button("b-ghost", "Later", ButtonVariant::Ghost, false, w, app))
                                      .child(button("b-outline", "Cancel", ButtonVariant::Outline, false, w, app))
                                      .child(button("b-destructive", "Delete", ButtonVariant::Destructive, false, w, app))
                                      .child(button("b-disabled", "Disabled", ButtonVariant::Primary, true, w, app)));
        auto controls = section("Copy button, toggles, badges", app)
                            .child(ui::div()
                                       .flex()
                                       .flex_row()
                                       .gap(ui::px(8))
                                       .items_center()
                                       .child(ui::component(CopyButton { "copy-key", "ssh-ed25519 AAAA", "Copy public key", false }))
                                       .child(ui::component(CopyButton { "copy-blank", "  ", std::nullopt, false }))
                                       .child(ui::component(Toggle { "toggle-on", [this, weak = cx.weak_entity()](bool v, ui::Window&, ui::App& a) {
                                                                        toggle_on = v;
                                                                        (void)weak.update(a, [](Gallery&, ui::Context<Gallery>& gcx) { gcx.notify(); });
                                                                    }, toggle_on }))
                                       .child(ui::component(Toggle { "toggle-off", {}, false }))
                                       .child(ui::component(Badge { {}, {}, BadgeVariant::Neutral }.child(ui::text("Neutral"))))
                                       .child(ui::component(Badge { {}, {}, BadgeVariant::Green }.child(ui::text("Synced"))))
                                       .child(ui::component(Badge { {}, {}, BadgeVariant::Yellow }.child(ui::text("Pending"))))
                                       .child(ui::component(Badge { {}, {}, BadgeVariant::Red }.child(ui::text("Conflict"))))
                                       .child(ui::component(Badge { {}, {}, BadgeVariant::Blue }.child(ui::text("New")))));
        auto icons = section("Host icons, folders, avatars, spinner", app)
                         .child(ui::div()
                                    .flex()
                                    .flex_row()
                                    .gap(ui::px(10))
                                    .items_center()
                                    .child(ui::component(HostIcon { "os/ubuntu", std::nullopt, HostIconSize::Large }))
                                    .child(ui::component(HostIcon { "os/debian", std::nullopt, HostIconSize::Medium }))
                                    .child(ui::component(HostIcon { std::nullopt, std::nullopt, HostIconSize::Large }))
                                    .child(ui::component(HostIcon { std::nullopt, c.green, HostIconSize::Medium }))
                                    .child(ui::component(HostIcon { "folder", std::nullopt, HostIconSize::Small }))
                                    .child(folder_icon("/home", w, app))
                                    .child(folder_icon("Downloads", w, app))
                                    .child(folder_icon(".ssh", w, app))
                                    .child(folder_icon("reports", w, app))
                                    .child(ui::component(Avatar { {}, AvatarProfile { "\xC3\xA9milie", "red", std::nullopt } }))
                                    .child(ui::component(Avatar { {}, AvatarProfile { "sam", "blue", std::nullopt } }))
                                    .child(ui::component(Avatar { {}, AvatarProfile { "\xC3\x9F" "en", "magenta", "https://elsewhere.example/x.png" } }))
                                    .child(ui::component(Avatar { {}, std::nullopt }))
                                    .child(loading_spinner(app, { ui::rems(1), std::nullopt, std::nullopt })));
        auto toast_column = section("Toast cards", app).w(ui::px(356));
        for (size_t i = 0; i < toasts.size(); ++i)
            std::move(toast_column).child(toast_card(toasts[i], toast_context(i + 1, i == 1), w, app));

        auto forms = section("Dialog header, banners, labels", app)
                         .w(ui::px(380))
                         .child(ui::div()
                                    .rounded(12)
                                    .border(1)
                                    .border_color(to_hsla(c.border))
                                    .bg(to_hsla(c.background))
                                    .pb(ui::rems(1))
                                    .child(dialog_header("key", with_alpha(c.blue, 0.175f), c.blue, "Create key",
                                                         "Keys are stored encrypted in your vault.", app)))
                         .child(form_message_text("Could not connect: connection refused", app))
                         .child(form_success_text("Password reset. Your vault remains accessible.", app))
                         .child(form_field_label("Hostname", true, app))
                         .child(labeled_control_row("Open command palette", ui::component(Badge { {}, {}, BadgeVariant::Neutral }.child(ui::text("Ctrl P")))));
        auto confirm_box = section("Confirmation panel", app)
                               .child(ui::div()
                                          .w(ui::px(375))
                                          .rounded(12)
                                          .border(1)
                                          .border_color(to_hsla(c.border))
                                          .bg(to_hsla(c.background))
                                          .child(ui::view_element(*panel)));
        auto cards = section("Vault cards (the first hovered by the test), empty state, list", app)
                         .w(ui::px(300))
                         .child(ui::component(VaultCard("card-web")
                                                  .with_leading(ui::component(HostIcon { "os/ubuntu", std::nullopt, HostIconSize::Medium }))
                                                  .with_content(ui::div().flex().flex_col().child(ui::text("web-1")).child(
                                                      ui::div().text_size(ui::rems(0.75f)).text_color(to_hsla(c.muted_foreground)).child(ui::text("deploy@203.0.113.7"))))
                                                  .action(ui::component(CopyButton { "card-copy", "203.0.113.7", std::nullopt, false }))))
                         .child(ui::component(VaultCard("card-db")
                                                  .with_leading(ui::component(HostIcon { std::nullopt, std::nullopt, HostIconSize::Medium }))
                                                  .with_content(ui::text("a very long host name that does not fit in the card at all"))))
                         .child(ui::div().h(ui::px(150)).flex().border(1).border_color(to_hsla(c.border)).rounded(8).child(ui::component(
                             Empty { "plug-off", "Could not connect", "There are no files to show here." })))
                         .child(ui::div().h(ui::px(120)).flex().border(1).border_color(to_hsla(c.border)).child(scrollable_list(
                             40, list, app, [](size_t i, ui::Window&, ui::App& a) -> ui::AnyElement {
                                 return ui::div().px(ui::px(8)).h(ui::px(24)).flex().items_center().text_size(ui::rems(0.8125f)).child(
                                     ui::text("row " + std::to_string(i) + (i % 2 ? "" : " · " + std::string("host"))))
                                     .when(i == 3, [&](ui::Div&& d) -> ui::Div&& { return std::move(d).bg(to_hsla(theme_colors(a).surface)); });
                             })));

        auto content = ui::div()
                           .id("gallery")
                           .size_full()
                           .bg(to_hsla(c.background))
                           .text_color(to_hsla(c.foreground))
                           .font_family("Inter")
                           .text_size(ui::px(14))
                           .p(ui::px(16))
                           .flex()
                           .flex_col()
                           .gap(ui::px(14))
                           .child(std::move(buttons))
                           .child(std::move(controls))
                           .child(std::move(icons))
                           .child(ui::div()
                                      .flex()
                                      .flex_row()
                                      .gap(ui::px(16))
                                      .items_start()
                                      .child(std::move(toast_column))
                                      .child(ui::div().flex().flex_col().gap(ui::px(14)).child(std::move(forms)).child(std::move(confirm_box)))
                                      .child(std::move(cards)));
        return window_backdrop(std::move(content), w, c.border);
    }
};

} // namespace

int components_gallery_main(int, char**)
{
    bool light = std::strcmp(testing::env_or("VH_COMPONENTS_THEME", "dark"), "light") == 0;
    std::string shot = testing::env_or("VH_COMPONENTS_SHOT", "");
    std::string go = testing::env_or("VH_COMPONENTS_GO", "");
    return ui::App::run([&](ui::App& app) {
        install_app_asset_source(app);
        auto theme = default_theme_ref(light ? WindowAppearance::Light : WindowAppearance::Dark);
        app.set_global(AppTheme { theme, theme });
        primitives::install_tab_focus(app);

        ui::WindowOptions options;
        options.bounds = ui::WindowOptions::centered({ 1200, 880 });
        options.title = "Vornhale components";
        options.app_id = "vornhale-components-gallery";
        auto handle = ui::open_window<Gallery>(app, options, [](ui::Window&, ui::App& a) {
            return a.new_entity<Gallery>([] { return Gallery {}; });
        });
        if (!handle || shot.empty())
            return;
        ui::WindowHandle<Gallery> h = *handle;
        app.spawn([shot, go, theme, h](ui::AsyncApp cx) -> ui::Task<void> {
               co_await cx.timer(std::chrono::milliseconds(800));
               // Where the test points: the middle of the first vault card (hover) and of the primary button.
               auto where = cx.update_window(h, [](Gallery&, ui::Window& w, ui::Context<Gallery>&) {
                   auto centre = [&](const char* id) {
                       auto b = w.bounds_of(id);
                       return b ? std::to_string(int(b->origin.x + b->size.width / 2)) + " "
                                      + std::to_string(int(b->origin.y + b->size.height / 2))
                                : std::string("0 0");
                   };
                   return "card " + centre("card-web") + " primary " + centre("b-primary");
               });
               std::printf("ready %s\n", where.has_value() ? where.value().c_str() : "");
               std::fflush(stdout);
               for (int i = 0; i < 600 && !go.empty() && !std::filesystem::exists(go); ++i)
                   co_await cx.timer(std::chrono::milliseconds(50));
               co_await cx.timer(std::chrono::milliseconds(600));
               if (!ui::save_screen_png(shot))
                   std::fprintf(stderr, "could not save %s\n", shot.c_str());
               // The primary button is filled with the foreground colour.
               auto primary = cx.update_window(h, [](Gallery&, ui::Window& w, ui::Context<Gallery>&) {
                   return w.bounds_of("b-primary");
               });
               if (primary.has_value() && primary.value())
                   if (auto px = ui::grab_shown_window(ui::Bounds { { primary.value()->origin.x + 3, primary.value()->origin.y + 3 }, { 2, 2 } })) {
                       uint32_t argb = px->at(0, 0);
                       auto fg = to_rgb8(theme->colors.foreground);
                       int r = int((argb >> 16) & 0xFF);
                       bool ok = std::abs(r - fg[0]) < 40;
                       std::printf("check primary %s %d\n", ok ? "ok" : "bad", r);
                   }
               // A corner of the background shows the theme's background colour.
               testing::print_background_check(*theme, { 5, 861 });
               std::fflush(stdout);
               (void)cx.update([](ui::App& a) { a.quit(); });
           })
            .detach();
    });
}
