// The vault's dialogs in one real window over a fresh vault file, driven with real X input, at the window size of
// VH_DIALOGS_SIZE ("800x630" by default; "550x350" is the smallest the program allows) in VH_DIALOGS_THEME "dark"
// (default) or "light". Screenshots go to the folder VH_DIALOGS_SHOTS, one per screen: the open group's breadcrumb,
// the new-host dialog before and after a save with empty fields, its last field reached with Tab, the edit-host
// dialog, the group dialog with a colour picked, the key dialog (generate, import, an unreadable key saved), the
// profile and snippet dialogs and the known-hosts import (HOME must hold a .ssh/known_hosts with lines it skips).
//
// The program leads the walk: each step is a file "<n>.cmd" in VH_DIALOGS_STEPS with input lines in window
// coordinates; the script plays it with xdotool and answers with "<n>.done". It prints "check <name> <ok|bad>" lines
// and quits.
#include "app/hosts/host_dialog.h"
#include "app/hosts/hosts_view.h"
#include "app/keychain/identity_dialog.h"
#include "app/keychain/install_hosts_dialog.h"
#include "app/keychain/key_dialog.h"
#include "app/keychain/keychain_view.h"
#include "app/known_hosts/known_hosts_view.h"
#include "app/context/app_hosts.h"
#include "app/shots/programs.h"
#include "app/storage/database.h"
#include "app/snippets/snippet_dialog.h"
#include "app/snippets/snippets_view.h"
#include "app/testing/shot_workspace.h"
#include "app/testing/xvfb_steps.h"
#include "app/workspace/main_shell.h"
#include "app/workspace/vault_view.h"
#include "primitives/actions/tab_focus.h"
#include "primitives/editor/editor_bindings.h"
#include "primitives/text/text_area.h"
#include "primitives/text/text_bindings.h"
#include "ui/screen_capture.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

using namespace vh;
using namespace vh::app;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Whether `inner` lies wholly inside `outer` (a pixel of rounding allowed).
bool inside(const ui::Bounds& inner, const ui::Bounds& outer)
{
    return inner.left() >= outer.left() - 1 && inner.top() >= outer.top() - 1 && inner.right() <= outer.right() + 1
        && inner.bottom() <= outer.bottom() + 1;
}

// The view of the vault section in front, when it is a `View`.
template<typename View>
std::optional<ui::Entity<View>> section_of(const MainShell& shell, ui::App& a)
{
    return shell.vault_view().read(a).section_view().template downcast<View>();
}
template<typename View>
std::optional<ui::Entity<View>> section_of(ui::WindowHandle<MainShell> win, ui::App& a)
{
    auto shell = win.root_entity();
    if (!shell)
        return std::nullopt;
    return section_of<View>(shell->read(a), a);
}

// Runs `fn` (view, window, its context) in an update of the section view in front, when it is a `View`.
template<typename View, typename F>
void with_section(ui::AsyncApp& cx, ui::WindowHandle<MainShell> win, F fn)
{
    (void)cx.update_window(win, [&](MainShell& s, ui::Window& w, ui::Context<MainShell>& c) {
        if (auto view = section_of<View>(s, c.app()))
            view->update(c.app(), [&](View& v, ui::Context<View>& vc) { fn(v, w, vc); });
    });
}

} // namespace

int dialogs_shot_main(int, char**)
{
    WindowAppearance appearance = app::testing::appearance_from_env("VH_DIALOGS_THEME");
    const ui::Size size = app::testing::window_size_from_env("VH_DIALOGS_SIZE", "800x630");
    const std::string shots = app::testing::env_or("VH_DIALOGS_SHOTS", "");
    auto steps = std::make_shared<app::testing::XvfbSteps>(app::testing::XvfbSteps { app::testing::env_or("VH_DIALOGS_STEPS", "") });

    fs::path folder = fs::temp_directory_path() / ("vh-dialogs-shot-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const Uuid vault_id = Uuid::new_v7();
    auto opened = app::testing::open_shot_database(folder, vault_id);
    if (!opened)
        return 1;
    AppDatabase database = std::move(*opened);
    test::QuietSettingsHost settings_host;
    int status = 0;

    ui::App::run([&](ui::App& app) {
        VaultContext& vault = app::testing::install_shot_workspace(app, database, settings_host, vault_id, appearance);
        Uuid group_id = app::testing::put_shot_item(vault, VaultItemKind::SshHostGroup,
                                                    json::to_value(SshHostGroup { "Production servers", HostGroupColor::Cyan }));
        SshHost web;
        web.name = "web-01";
        web.hostname = "10.0.1.11";
        web.port = 22;
        web.group_id = group_id;
        web.icon = "os/ubuntu";
        web.auth.value = SshHostAuth::Password { "deploy", SecretString("") };
        Uuid web_id = app::testing::put_shot_item(vault, VaultItemKind::SshHost, json::to_value(web));
        // Six more hosts with trusted keys, for the install-on-hosts list (more rows than its box shows), and the
        // key to install; "web-07" sorts last.
        Uuid last_host_id;
        for (int i = 1; i <= 6; ++i) {
            SshHost h = web;
            h.name = "web-0" + std::to_string(i + 1);
            h.hostname = "10.0.1." + std::to_string(11 + i);
            h.group_id.reset();
            h.icon.reset();
            last_host_id = app::testing::put_shot_item(vault, VaultItemKind::SshHost, json::to_value(h));
            app::testing::put_shot_item(vault, VaultItemKind::SshKnownHost,
                                        json::to_value(SshKnownHost { h.hostname, 22, "ssh-ed25519", "SHA256:shot" }));
        }
        SshKey deploy_key;
        deploy_key.name = "deploy key";
        deploy_key.key_type = SshKeyType::Ed25519;
        deploy_key.fingerprint = "SHA256:deploy";
        deploy_key.public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIShot deploy";
        Uuid deploy_key_id = app::testing::put_shot_item(vault, VaultItemKind::SshKey, json::to_value(deploy_key));

        // As the program binds them: Tab, and the text widgets' keys (Enter submits a form from its inputs).
        app.bind_keys(primitives::tab_focus_key_bindings("!Terminal"));
        app.bind_keys(primitives::single_line_input_key_bindings());
        app.bind_keys(primitives::text_area_key_bindings());
        app.bind_keys(primitives::editor_key_bindings());
        install_hosts_view(app);
        install_keychain_view(app);
        install_known_hosts_view(app);
        install_snippets_view(app);

        auto handle = app::testing::open_shot_workspace(app, size, "Vornhale dialogs", "vornhale-dialogs-shot");
        if (!handle) {
            status = 1;
            return;
        }
        ui::WindowHandle<MainShell> win = *handle;
        app.spawn([=, &status](ui::AsyncApp cx) -> ui::Task<void> {
               auto check = [&](const char* name, bool good) { app::testing::print_check(name, good, status); };
               auto bounds = [&](const std::string& id) { return app::testing::drawn_bounds(cx, win, id); };
               auto settled = [&](const std::string& id) { return app::testing::settled_bounds(cx, win, id, 60); };
               auto save = [&](const std::string& name) -> ui::Task<void> {
                   co_await cx.timer(350ms); // entrances and caret blinks settle
                   if (!shots.empty() && !ui::save_screen_png(shots + "/" + name + ".png"))
                       std::fprintf(stderr, "could not save %s\n", name.c_str());
               };
               auto step = [&](std::string lines) -> ui::Task<bool> {
                   co_return co_await app::testing::play_step(cx, steps.get(), std::move(lines));
               };
               // The screen as it is now, then Escape closes the dialog in front.
               auto save_and_close = [&](const std::string& name) -> ui::Task<void> {
                   co_await save(name);
                   (void)co_await step("key Escape\n");
                   co_await cx.timer(400ms);
               };
               auto in_shell = [&](auto fn) {
                   (void)cx.update_window(win, [&](MainShell& s, ui::Window& w, ui::Context<MainShell>& c) { fn(s, w, c.app()); });
               };
               auto section = [&](size_t index) {
                   in_shell([&](MainShell& s, ui::Window& w, ui::App& a) {
                       s.vault_view().update(a, [&](VaultView& v, ui::Context<VaultView>& vc) { v.select_section(index, w, vc); });
                   });
               };
               auto host_dialog = [&](ui::App& a) -> std::optional<ui::Entity<HostDialog>> {
                   auto hosts = section_of<HostsView>(win, a);
                   if (!hosts)
                       return std::nullopt;
                   auto view = hosts->read(a).host_dialog().view();
                   if (!view || view->read(a).closing)
                       return std::nullopt;
                   return view->read(a).content;
               };
               auto quit = [&] { (void)cx.update([](ui::App& a) { a.quit(); }); };
               std::optional<ui::Bounds> window_area = ui::Bounds { { 0, 0 }, size };

               // The hosts view with the group open: "All Hosts / <icon> Production servers".
               co_await cx.timer(300ms);
               with_section<HostsView>(cx, win, [&](HostsView& v, ui::Window&, ui::Context<HostsView>& vc) { v.set_open_group(group_id, vc); });
               auto name = co_await settled("hosts-open-group-name");
               check("breadcrumb-shows-the-group-name", name && name->size.width > 40);
               co_await save("groups-breadcrumb");
               with_section<HostsView>(cx, win, [&](HostsView& v, ui::Window&, ui::Context<HostsView>& vc) { v.set_open_group(std::nullopt, vc); });

               // The new-host dialog; saved with empty fields, its errors; then Tab from the first field to the last.
               with_section<HostsView>(cx, win, [&](HostsView& v, ui::Window& w, ui::Context<HostsView>& vc) { v.open_create_host(w, vc.app()); });
               check("host-dialog", (co_await settled("host-dialog-content")).has_value());
               co_await save("host-dialog");
               auto save_button = co_await settled("host-dialog-save");
               check("host-dialog-save-button-in-the-window", save_button && inside(*save_button, *window_area));
               if (save_button)
                   (void)co_await step(app::testing::centre_of(*save_button) + "click\n");
               bool errors = co_await app::testing::wait_for(cx, [&](ui::App& a) {
                   auto d = host_dialog(a);
                   return d && d->read(a).form().read(a).fields.front().error.has_value();
               }, 30);
               check("empty-save-shows-field-errors", errors);
               co_await save("host-dialog-errors");
               auto name_field = bounds("form-field-Name"); // its label, then its input from 20 px down
               if (name_field)
                   (void)co_await step("move " + std::to_string(int(name_field->center().x)) + " "
                                       + std::to_string(int(name_field->top() + 36)) + "\nclick\ntype web-02\n");
               auto password_focused = [&](ui::App& a) {
                   auto d = host_dialog(a);
                   if (!d)
                       return false;
                   const HostForm& form = d->read(a).form().read(a);
                   auto i = form.index_of(HostFormField::Password);
                   ui::AnyEntity bound = form.fields[*i].bound->entity();
                   return ui::Entity<primitives::SingleLineInput>(bound.token()).read(a).focused;
               };
               bool reached = false;
               for (int i = 0; i < 12 && !reached; ++i) {
                   (void)co_await step("key Tab\n");
                   reached = co_await app::testing::wait_for(cx, password_focused, 2);
               }
               check("tab-reaches-the-last-field", reached);
               co_await cx.timer(300ms);
               auto last = bounds("form-field-Password");
               auto body = bounds("dialog-scroll-content");
               // The body's id names its scrollbar strip, as tall as the body: only the vertical extent is compared.
               check("the-last-field-scrolled-into-view", last && body && last->top() >= body->top() - 1
                                                               && last->bottom() <= body->bottom() + 1
                                                               && inside(*last, *window_area));
               co_await save("host-dialog-last-field");

               // A click beside the dialog with typed values keeps it and them; Escape then closes it.
               (void)co_await step("move 6 " + std::to_string(int(size.height) - 6) + "\nclick\n");
               co_await cx.timer(500ms);
               auto still = cx.update([&](ui::App& a) {
                   auto d = host_dialog(a);
                   return d && d->read(a).form().read(a).values.name == "web-02";
               });
               check("outside-click-keeps-the-typed-dialog", still && *still);
               (void)co_await step("key Escape\n");
               bool closed = co_await app::testing::wait_for(cx, [&](ui::App& a) { return !host_dialog(a); }, 30);
               check("escape-closes-it", closed);
               // Without typed values the same click closes it.
               with_section<HostsView>(cx, win, [&](HostsView& v, ui::Window& w, ui::Context<HostsView>& vc) { v.open_create_host(w, vc.app()); });
               (void)co_await settled("host-dialog-content");
               (void)co_await step("move 6 " + std::to_string(int(size.height) - 6) + "\nclick\n");
               check("outside-click-closes-an-untouched-dialog",
                     co_await app::testing::wait_for(cx, [&](ui::App& a) { return !host_dialog(a); }, 30));
               co_await cx.timer(400ms);

               // The edit dialog of a host with an icon.
               with_section<HostsView>(cx, win, [&](HostsView& v, ui::Window& w, ui::Context<HostsView>& vc) {
                   v.edit_host(VaultEntry<SshHost> { web_id, web }, w, vc.app());
               });
               check("edit-host-dialog", (co_await settled("host-dialog-content")).has_value());
               co_await save_and_close("host-dialog-edit");

               // The group dialog with a colour picked.
               with_section<HostsView>(cx, win, [&](HostsView& v, ui::Window& w, ui::Context<HostsView>& vc) { v.open_create_group(w, vc.app()); });
               auto swatch = co_await settled("cyan");
               if (swatch)
                   (void)co_await step(app::testing::centre_of(*swatch) + "click\n");
               co_await save_and_close("group-dialog-colour");

               // Keychain: the key dialog in both modes, an unreadable key saved; the profile dialog.
               section(2);
               co_await cx.timer(400ms);
               auto key_dialog = [&](ui::App& a) -> std::optional<ui::Entity<KeyDialog>> {
                   auto keychain = section_of<KeychainView>(win, a);
                   auto view = keychain ? keychain->read(a).key_dialog().view() : std::nullopt;
                   return view ? std::optional(view->read(a).content) : std::nullopt;
               };
               with_section<KeychainView>(cx, win, [&](KeychainView& v, ui::Window& w, ui::Context<KeychainView>& vc) { v.create_key(w, vc.app()); });
               check("key-dialog", (co_await settled("key-dialog-content")).has_value());
               co_await save("key-dialog-generate");
               (void)cx.update([&](ui::App& a) {
                   if (auto d = key_dialog(a))
                       d->update(a, [](KeyDialog& k, ui::Context<KeyDialog>& kc) { k.choose_mode(KeyDialogMode::Import, kc); });
               });
               co_await cx.timer(300ms);
               co_await save("key-dialog-import");
               // A name, then Tab on to the private key (the body scrolls to it), an unreadable key and Save.
               auto key_name = bounds("form-field-Name");
               check("key-dialog-name", key_name.has_value());
               if (key_name)
                   (void)co_await step("move " + std::to_string(int(key_name->center().x)) + " "
                                       + std::to_string(int(key_name->top() + 36)) + "\nclick\ntype ops\n");
               auto key_area_focused = [&](ui::App& a) {
                   auto d = key_dialog(a);
                   if (!d)
                       return false;
                   const KeyForm& form = d->read(a).form().read(a);
                   ui::AnyEntity bound = form.fields[*form.index_of(KeyFormField::PrivateKey)].bound->entity();
                   return ui::Entity<primitives::TextArea>(bound.token()).read(a).focused;
               };
               for (int i = 0; i < 6 && !(co_await app::testing::wait_for(cx, key_area_focused, 2)); ++i)
                   (void)co_await step("key Tab\n");
               (void)co_await step("type not-a-key\n");
               auto key_save = co_await settled("key-save");
               if (key_save)
                   (void)co_await step(app::testing::centre_of(*key_save) + "click\n");
               co_await cx.timer(600ms);
               auto kept = cx.update([&](ui::App& a) { return key_dialog(a).has_value(); });
               check("garbage-key-save-stays-open", kept && *kept);
               auto refused = cx.update([&](ui::App& a) {
                   auto d = key_dialog(a);
                   if (!d)
                       return false;
                   const KeyForm& form = d->read(a).form().read(a);
                   const auto& error = form.fields[*form.index_of(KeyFormField::PrivateKey)].error;
                   return error && error->starts_with("Enter a valid OpenSSH private key");
               });
               check("garbage-key-is-refused-under-its-field", refused && *refused);
               co_await save_and_close("key-dialog-garbage");
               // Install on Hosts with seven hosts: the list box scrolls under the wheel, the switch below it stays
               // clear of its rows, and the last host, scrolled to, takes a click.
               with_section<KeychainView>(cx, win, [&](KeychainView& v, ui::Window& w, ui::Context<KeychainView>& vc) {
                   v.install_on_hosts(EditingKey { deploy_key, deploy_key_id }, w, vc.app());
               });
               auto last_row_id = "install-host-row-" + last_host_id.to_string();
               auto hosts_list = co_await settled("install-hosts-list"); // its scrollbar strip: the box's height
               auto last_row = co_await settled(last_row_id);
               auto switch_row = bounds("link-after-install");
               check("install-hosts-dialog", hosts_list && last_row && switch_row);
               if (hosts_list && switch_row)
                   check("install-hosts-switch-below-the-list", switch_row->top() >= hosts_list->bottom() - 1);
               co_await save("install-hosts");
               if (size.width >= 800 && hosts_list && last_row) {
                   check("install-hosts-last-row-below-the-fold", last_row->bottom() > hosts_list->bottom() + 1);
                   (void)co_await step(app::testing::centre_of(*hosts_list) + "wheeldown 10\n");
                   co_await cx.timer(300ms);
                   auto scrolled = co_await settled(last_row_id);
                   auto list_now = bounds("install-hosts-list");
                   auto switch_now = bounds("link-after-install");
                   bool in_view = scrolled && list_now && switch_now && scrolled->top() >= list_now->top() - 1
                                  && scrolled->bottom() <= list_now->bottom() + 1
                                  && scrolled->bottom() <= switch_now->top();
                   check("install-hosts-wheel-brings-the-last-row", in_view);
                   if (in_view)
                       (void)co_await step(app::testing::centre_of(*scrolled) + "click\n");
                   bool ticked = co_await app::testing::wait_for(cx, [&](ui::App& a) {
                       auto keychain = section_of<KeychainView>(win, a);
                       auto view = keychain ? keychain->read(a).install_dialog().view() : std::nullopt;
                       return view && view->read(a).content.read(a).state().selected.contains(last_host_id);
                   }, 30);
                   check("install-hosts-last-host-ticked-by-click", ticked);
                   co_await save("install-hosts-last-ticked");
               }
               (void)co_await step("key Escape\n");
               co_await cx.timer(400ms);
               with_section<KeychainView>(cx, win, [&](KeychainView& v, ui::Window& w, ui::Context<KeychainView>& vc) { v.create_identity(w, vc.app()); });
               (void)co_await settled("identity-save");
               co_await save("identity-dialog");
               // The profile dialog by mode: "Password" marked required, then "SSH Key" with its list open under
               // the "Saved SSH keys" heading.
               auto pick_mode = [&](ProfileAuthMode mode) {
                   with_section<KeychainView>(cx, win, [&](KeychainView& v, ui::Window& w, ui::Context<KeychainView>& vc) {
                       auto view = v.identity_dialog().view();
                       if (!view)
                           return;
                       view->read(vc.app()).content.read(vc.app()).auth_mode_select().update(vc.app(), [&](auto& s, auto&) {
                           s.selected = mode;
                           s.on_change(mode, w, vc.app());
                       });
                   });
               };
               pick_mode(ProfileAuthMode::Password);
               check("identity-password-mode", (co_await settled("form-field-Password")).has_value());
               co_await save("identity-dialog-password");
               pick_mode(ProfileAuthMode::Key);
               auto key_field = co_await settled("form-field-Key");
               check("identity-key-mode", key_field.has_value());
               if (key_field)
                   (void)co_await step("move " + std::to_string(int(key_field->center().x)) + " "
                                       + std::to_string(int(key_field->top() + 36)) + "\nclick\n");
               co_await save("identity-dialog-key-list");
               (void)co_await step("key Escape\n");
               co_await cx.timer(300ms);
               co_await save_and_close("identity-dialog-key");

               // The snippet dialog; saved empty, "Content is required", which typing in the content clears.
               section(3);
               co_await cx.timer(400ms);
               with_section<SnippetsView>(cx, win, [&](SnippetsView& v, ui::Window& w, ui::Context<SnippetsView>& vc) { v.open_new_snippet(w, vc.app()); });
               auto snippet_dialog = [&](ui::App& a) -> std::optional<ui::Entity<SnippetDialog>> {
                   auto snippets = section_of<SnippetsView>(win, a);
                   auto view = snippets ? snippets->read(a).snippet_dialog().view() : std::nullopt;
                   return view ? std::optional(view->read(a).content) : std::nullopt;
               };
               co_await save("snippet-dialog");
               auto content_error_shown = [&](ui::App& a) {
                   auto d = snippet_dialog(a);
                   return d && d->read(a).content_error().has_value();
               };
               // Enter in the Name field submits as Save does: with no content, "Content is required" and nothing
               // is saved.
               auto snippet_name = co_await settled("form-field-Name");
               if (snippet_name)
                   (void)co_await step("move " + std::to_string(int(snippet_name->center().x)) + " "
                                       + std::to_string(int(snippet_name->bottom() - 12)) + "\nclick\ntype Greet\nkey Return\n");
               bool enter_refused = co_await app::testing::wait_for(cx, content_error_shown, 30);
               auto saved_snippets = cx.update([](ui::App& a) { return app_vault_context(a).items().snippets().size(); });
               check("enter-in-the-name-needs-content", enter_refused && saved_snippets && *saved_snippets == 0);
               // The message is scrolled into the body's view (the extent of its scrollbar), above the footer.
               auto content_error = co_await settled("snippet-content-error");
               auto snippet_body = co_await settled("dialog-scroll-content");
               auto in_body = [&](const ui::Bounds& b) {
                   return snippet_body && b.top() >= snippet_body->top() - 1 && b.bottom() <= snippet_body->bottom() + 1;
               };
               check("content-error-in-view", content_error && in_body(*content_error));
               auto snippet_save = co_await settled("snippet-dialog-save");
               if (snippet_save)
                   (void)co_await step(app::testing::centre_of(*snippet_save) + "click\n");
               bool required = co_await app::testing::wait_for(cx, content_error_shown, 30);
               check("empty-snippet-content-is-required", required);
               co_await save("snippet-dialog-required");
               // A click into the content and typing there clear it, where the body shows the box's middle (the
               // smallest window's body shows only its end, under the message).
               auto content_box = co_await settled("snippet-content-box");
               bool box_shown = content_box && inside(ui::Bounds { content_box->center(), { 1, 1 } }, *window_area)
                                && in_body(ui::Bounds { content_box->center(), { 1, 1 } });
               if (box_shown) {
                   (void)co_await step(app::testing::centre_of(*content_box) + "click\ntype uptime\n");
                   bool cleared = co_await app::testing::wait_for(cx, [&](ui::App& a) {
                       auto d = snippet_dialog(a);
                       return d && !d->read(a).content_error().has_value()
                              && d->read(a).content_editor().read(a).text() == "uptime";
                   }, 30);
                   check("typed-snippet-content-clears-the-error", cleared);
               }
               co_await save_and_close("snippet-dialog-typed");

               // The known-hosts import of a file with hashed and unreadable lines: the dialog and the skipped count.
               section(1);
               co_await cx.timer(400ms);
               with_section<KnownHostsView>(cx, win, [&](KnownHostsView& v, ui::Window& w, ui::Context<KnownHostsView>& vc) { v.import_local(w, vc.app()); });
               co_await cx.timer(600ms);
               check("known-hosts-import-tells-the-skipped-lines", (co_await settled("known-hosts-import-skipped")).has_value());
               co_await save("known-hosts-import");
               quit();
           })
            .detach();
    });
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
