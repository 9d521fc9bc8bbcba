#include "app/keychain/key_dialog.h"

#include "app/components/app_button.h"
#include "app/components/auth_inputs.h"
#include "app/components/confirm.h"
#include "app/components/controls.h"
#include "app/components/dialog_header.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/context/app_hosts.h"
#include "app/storage/privacy_state.h"
#include "app/vault/vault_store.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/save_tasks.h"
#include "app/vault_lists/select_options.h"
#include "primitives/form/select_binding.h"
#include "primitives/icon/icon.h"
#include "primitives/tab_switcher/tab_switcher.h"
#include "terminal_ui/text/text_utils.h"
#include "ui/dispatcher.h"
#include "ui/div.h"
#include "ui/text.h"

namespace vh::app {

namespace {

bool blank(std::string_view text) { return term_ui::trim(text).empty(); }

SshKeyType key_type_from_text(std::string_view text)
{
    if (text == "rsa2048")
        return SshKeyType::Rsa2048;
    if (text == "rsa4096")
        return SshKeyType::Rsa4096;
    return SshKeyType::Ed25519;
}

class DispatcherKeyExecutor final : public KeyTaskExecutor {
public:
    explicit DispatcherKeyExecutor(ui::Dispatcher& dispatcher) : m_dispatcher(dispatcher) {}
    void run_in_background(std::function<void()> job) override { m_dispatcher.dispatch_background(std::move(job)); }
    void run_on_ui(std::function<void()> update) override { m_dispatcher.dispatch_foreground(std::move(update)); }

private:
    ui::Dispatcher& m_dispatcher;
};

} // namespace

std::shared_ptr<KeyTaskExecutor> key_task_executor(ui::App& app)
{
    if (!app.has_global<KeyTaskExecutorGlobal>() || !app.global<KeyTaskExecutorGlobal>().executor)
        app.set_global(KeyTaskExecutorGlobal { std::make_shared<DispatcherKeyExecutor>(app.dispatcher()) });
    return app.global<KeyTaskExecutorGlobal>().executor;
}

SshKey clone_key_record(const SshKey& key)
{
    SshKey copy;
    copy.name = key.name;
    copy.key_type = key.key_type;
    copy.private_key = key.private_key;
    copy.public_key = key.public_key;
    copy.passphrase = key.passphrase;
    copy.fingerprint = key.fingerprint;
    copy.is_encrypted = key.is_encrypted;
    return copy;
}

KeyPreview edited_key_preview(const SshKey& key)
{
    KeyPreview stored { key.public_key, key.fingerprint, key.is_encrypted, key.key_type };
    if (blank(key.private_key))
        return stored;
    auto inspection = inspect_private_key(term_ui::trim(key.private_key.view()));
    if (!key.public_key.empty() && !key.fingerprint.empty()) {
        if (inspection)
            stored.is_encrypted = inspection->is_encrypted;
        return stored;
    }
    if (!inspection)
        return stored;
    return KeyPreview { inspection->public_key, inspection->fingerprint, inspection->is_encrypted, inspection->key_type };
}

// The dialog's shared cells and what the background pipelines change through them. Lives as long as the dialog;
// the pipelines hold it weakly.
class KeyDialogBridge final : public KeyDialogUpdates {
public:
    KeyDialogBridge(ui::App& app, primitives::DialogHandle<KeyDialog> dialog, std::optional<EditingKey> editing)
        : app(app), dialog(std::move(dialog)), editing(std::move(editing)), import_mode(this->editing.has_value())
    {
    }

    void set_private_key_text(std::string text) override
    {
        (void)form.update(app, [&](KeyForm& f, ui::Context<KeyForm>& fcx) {
            (void)f.set_value(KeyFormField::PrivateKey, text, fcx);
        });
        private_key_changed(text);
    }
    void set_private_key_error(std::string message) override
    {
        (void)form.update(app, [&](KeyForm& f, ui::Context<KeyForm>& fcx) {
            (void)f.set_field_error(KeyFormField::PrivateKey, std::move(message), fcx);
        });
    }
    void clear_key_errors() override
    {
        (void)form.update(app, [&](KeyForm& f, ui::Context<KeyForm>& fcx) {
            for (auto& e : f.fields)
                if (e.field == KeyFormField::PrivateKey || e.field == KeyFormField::KeyType)
                    e.error.reset();
            fcx.notify();
        });
    }
    void set_preview(std::optional<KeyPreview> p) override { preview = std::move(p); }
    void set_generating(bool g) override { generating = g; }
    const std::string& preview_source() const override { return source; }
    void rerender() override
    {
        (void)view.update(app, [](KeyDialog&, ui::Context<KeyDialog>& c) { c.notify(); });
    }
    void fail_submit(std::string message) override
    {
        (void)form.update(app, [&](KeyForm& f, ui::Context<KeyForm>& fcx) {
            (void)f.set_field_error(KeyFormField::PrivateKey, message, fcx);
            f.finish_submit(Error(message, ErrorKind::InvalidInput), fcx);
        });
        rerender();
    }
    std::optional<Uuid> editing_id() const override
    {
        return editing ? std::optional<Uuid>(editing->id) : std::nullopt;
    }
    Result<void> save_key(const SshKey& key) override
    {
        auto saved = save_key_record(app_vault_context(app),
                                     SaveRequest<SshKey, KeyDialog> { key, editing_id(), dialog, vault_id }, app);
        if (!saved)
            return std::move(saved).error();
        return ok();
    }

    // The private key field changed (typed, pasted or set from code).
    void private_key_changed(const std::string& text)
    {
        source = text;
        if (!blank(text)) {
            key_preview_task(key_task_executor(app), weak_from_this(), text);
        } else {
            preview.reset();
            rerender();
        }
    }
    void discard_generated_key()
    {
        source.clear();
        preview.reset();
        (void)form.update(app, [&](KeyForm& f, ui::Context<KeyForm>& fcx) {
            (void)f.set_value(KeyFormField::PrivateKey, "", fcx);
            if (auto i = f.index_of(KeyFormField::PrivateKey))
                f.fields[*i].error.reset();
        });
        rerender();
    }
    std::weak_ptr<KeyDialogBridge> weak_from_this() { return self; }

    ui::App& app;
    primitives::DialogHandle<KeyDialog> dialog;
    std::optional<EditingKey> editing;
    // The vault of the account the dialog was opened for: a key saved from it goes there or nowhere.
    std::optional<Uuid> vault_id = open_vault_id(app_vault_context(app));
    ui::WeakEntity<KeyForm> form;
    ui::WeakEntity<KeyDialog> view;
    std::weak_ptr<KeyDialogBridge> self;
    std::optional<KeyPreview> preview;
    std::string source;
    bool import_mode { false };
    bool generating { false };
    bool revealed { false };
};

KeyDialog::KeyDialog(primitives::DialogHandle<KeyDialog> dialog, std::optional<EditingKey> editing, ui::Window&,
                     ui::Context<KeyDialog>& cx)
    : m_dialog(std::move(dialog)), m_form(nullptr), m_key_type(nullptr), m_focus(dialog_focus_handle(cx.app()))
{
    ui::App& app = cx.app();
    if (editing)
        editing->key = clone_key_record(editing->key);
    m_bridge = std::make_shared<KeyDialogBridge>(app, m_dialog, editing);
    m_bridge->self = m_bridge;
    m_bridge->view = cx.weak_entity();

    KeyFormValues initial;
    if (editing) {
        initial.name = editing->key.name;
        initial.key_type = editing->key.key_type;
        initial.passphrase = editing->key.passphrase ? std::string(*editing->key.passphrase) : std::string();
        initial.private_key = std::string(editing->key.private_key);
        m_bridge->preview = edited_key_preview(editing->key);
        m_bridge->source = initial.private_key;
    }

    primitives::SingleLineInput name = new_field_input(app);
    name.placeholder = "Production Ed25519";
    name.autofocus = true;
    auto name_input = app.new_entity<primitives::SingleLineInput>([&] { return std::move(name); });
    primitives::SingleLineInput passphrase = new_field_input(app);
    passphrase.placeholder = "None";
    passphrase.masked = true;
    auto passphrase_input = app.new_entity<primitives::SingleLineInput>([&] { return std::move(passphrase); });
    primitives::TextArea area(app);
    area.placeholder = "-----BEGIN OPENSSH PRIVATE KEY-----\n...\n-----END OPENSSH PRIVATE KEY-----";
    area.rows = 10;
    area.placeholder_color = [](ui::App& a) { return to_hsla(theme_colors(a).muted_foreground); };
    area.selection_color = [](ui::App& a) { return to_hsla(theme_colors(a).selection_background); };
    area.cursor_color = [](ui::App& a) { return to_hsla(theme_colors(a).cursor); };
    area.style.width = ui::full();
    area.style.padding_top = area.style.padding_bottom = ui::rems(0.375f);
    area.style.padding_left = area.style.padding_right = ui::rems(0.625f);
    area.style.corner_radii = ui::Corners<ui::Pixels>::all(8);
    area.style.border_top = area.style.border_right = area.style.border_bottom = area.style.border_left = 1;
    area.style_fn = [](ui::StyleRefinement r, ui::App& a) {
        const ThemeColors& c = theme_colors(a);
        r.text.color = to_hsla(c.foreground);
        r.text.font_size = ui::rems(0.75f);
        r.border_color = to_hsla(c.border);
        r.background = ui::solid(to_hsla(c.surface));
        return r;
    };
    area.focus_style_fn = [](ui::StyleRefinement r, ui::App& a) {
        r.border_color = to_hsla(theme_colors(a).accent);
        return r;
    };
    auto key_area = app.new_entity<primitives::TextArea>([&] { return std::move(area); });
    m_key_type = new_select_state(app, key_type_options());

    std::weak_ptr<KeyDialogBridge> weak = m_bridge;
    using V = KeyFormValues;
    auto submit = [weak](V values, ui::WeakEntity<KeyForm>, ui::AsyncApp async) -> ui::Task<void> {
        (void)async.update([&](ui::App& a) {
            auto bridge = weak.lock();
            if (!bridge)
                return;
            key_save_task(key_task_executor(a), bridge, KeySubmit { std::move(values), bridge->import_mode });
        });
        co_return;
    };
    auto key_type_select = m_key_type;
    m_form = app.new_entity<KeyForm>([&](ui::Context<KeyForm>& fcx) {
        KeyForm form(initial, [](KeyFormField f) { return field_debug_name(f); });
        // While a pair is being generated Save is disabled; Enter in a field waits for it too.
        (void)std::move(form).on_submit(submit).before_submit([weak](auto&) {
            auto bridge = weak.lock();
            return !(bridge && bridge->generating);
        });
        (void)std::move(form).add_field(
            KeyFormField::Name,
            primitives::FormFieldSpec<V>([](const V& v) { return v.name; }, [](V& v, std::string t) { v.name = std::move(t); })
                .required("Name is required")
                .input(name_input));
        (void)std::move(form).add_field(
            KeyFormField::KeyType,
            primitives::FormFieldSpec<V>([](const V& v) { return text_of(v.key_type); },
                                         [](V& v, std::string t) { v.key_type = key_type_from_text(t); })
                .on_change([weak](const std::string&, const V& values, ui::App& a) {
                    auto bridge = weak.lock();
                    if (!bridge || bridge->import_mode || blank(values.private_key))
                        return;
                    // Not inside the form's own update: the discard writes to the form.
                    a.defer([weak](ui::App&) {
                        if (auto b = weak.lock())
                            b->discard_generated_key();
                    });
                }));
        (void)std::move(form).add_field(
            KeyFormField::Passphrase,
            primitives::FormFieldSpec<V>([](const V& v) { return v.passphrase; },
                                         [](V& v, std::string t) { v.passphrase = std::move(t); })
                .input(passphrase_input)
                .on_change([weak](const std::string&, const V&, ui::App&) {
                    if (auto b = weak.lock())
                        b->rerender();
                }));
        (void)std::move(form).add_field(
            KeyFormField::PrivateKey,
            primitives::FormFieldSpec<V>([](const V& v) { return v.private_key; },
                                         [](V& v, std::string t) { v.private_key = std::move(t); })
                .text_area(key_area)
                .validate([weak](const std::string& text, const V&) -> std::optional<std::string> {
                    if (!blank(text))
                        return std::nullopt;
                    auto b = weak.lock();
                    return std::string(b && b->import_mode ? "Private key is required" : "Generate a key pair before saving");
                })
                .on_change([weak](const std::string& text, const V&, ui::App&) {
                    if (auto b = weak.lock())
                        b->private_key_changed(text);
                }));
        KeyForm bound = std::move(form).bind_inputs(fcx);
        primitives::bind_select<KeyFormField, V, SshKeyType>(
            bound, KeyFormField::KeyType, key_type_select, select_field_callback<SshKeyType>(SelectField::KeyType),
            [](const SshKeyType& t) { return text_of(t); }, fcx);
        return bound;
    });
    m_bridge->form = m_form.downgrade();
    m_form_observer = cx.observe(m_form, [](KeyDialog&, ui::Entity<KeyForm>, auto& c) { c.notify(); });
}

bool KeyDialog::creating() const { return !m_bridge->editing.has_value(); }
KeyDialogMode KeyDialog::mode() const { return m_bridge->import_mode ? KeyDialogMode::Import : KeyDialogMode::Generate; }
bool KeyDialog::generating() const { return m_bridge->generating; }
const std::optional<KeyPreview>& KeyDialog::preview() const { return m_bridge->preview; }

bool KeyDialog::hidden(ui::App& app) const
{
    const auto* privacy = app.try_global<DevicePrivacyState>();
    bool conceal = privacy && privacy->account_settings().conceal_secrets;
    bool has_key = !blank(m_form.read(app).values.private_key);
    return conceal && has_key && !m_bridge->revealed && !(creating() && m_bridge->import_mode);
}

void KeyDialog::choose_mode(KeyDialogMode mode, ui::Context<KeyDialog>& cx)
{
    m_bridge->import_mode = mode == KeyDialogMode::Import;
    m_bridge->generating = false;
    m_form.update(cx.app(), [](KeyForm& f, ui::Context<KeyForm>& fcx) {
        (void)f.set_value(KeyFormField::PrivateKey, "", fcx);
        if (auto i = f.index_of(KeyFormField::PrivateKey))
            f.fields[*i].error.reset();
    });
    m_bridge->preview.reset();
    m_bridge->source.clear();
    cx.notify();
}

void KeyDialog::generate(ui::Context<KeyDialog>& cx)
{
    ui::App& app = cx.app();
    std::optional<SshKeyType> type = m_key_type.read(app).selected;
    if (!type) {
        m_form.update(app, [](KeyForm& f, ui::Context<KeyForm>& fcx) {
            (void)f.set_field_error(KeyFormField::KeyType, "Select a key type before generating", fcx);
        });
        return;
    }
    m_bridge->generating = true;
    cx.notify();
    key_generate_task(key_task_executor(app), m_bridge, *type);
}

void KeyDialog::set_revealed(bool revealed, ui::Context<KeyDialog>& cx)
{
    m_bridge->revealed = revealed;
    cx.notify();
}

void KeyDialog::save(ui::Context<KeyDialog>& cx)
{
    m_form.update(cx.app(), [](KeyForm& f, ui::Context<KeyForm>& fcx) { (void)f.submit(fcx); });
}

namespace {

using Click = std::function<void(ui::Window&, ui::App&)>;

ui::AnyElement small_text_button(std::string id, std::string label, Click on_click, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    ui::Div look = ui::div()
                       .id(std::move(id))
                       .text_size(ui::rems(0.75f))
                       .h(ui::rems(1.25f))
                       .px(ui::rems(0.5f))
                       .flex()
                       .items_center()
                       .rounded(6)
                       .text_color(to_hsla(c.foreground))
                       .hover([bg = to_hsla(with_alpha(c.foreground, 0.1f))](ui::Refinement r) { return std::move(r).bg(bg); })
                       .child(ui::text(std::move(label)))
                       .on_click([on_click = std::move(on_click)](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                           w.stop_propagation();
                           on_click(w, a);
                       });
    return with_pointer_cursor(std::move(look), app);
}

} // namespace

ui::AnyElement KeyDialog::render(ui::Window& window, ui::Context<KeyDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    const KeyForm& form = m_form.read(app);
    auto self = cx.weak_entity();
    bool is_creating = creating();
    bool import_mode = m_bridge->import_mode;
    bool generate_mode = is_creating && !import_mode;
    const std::string& key_text = form.values.private_key;
    bool has_key = !blank(key_text);
    bool is_hidden = hidden(app);
    const auto* privacy = app.try_global<DevicePrivacyState>();
    bool conceal = privacy && privacy->account_settings().conceal_secrets;
    bool generating = m_bridge->generating;

    std::string description = !is_creating ? "Update the saved SSH key and its metadata."
                              : import_mode ? "Paste an existing OpenSSH private key. Vornhale will read the key type for you."
                                            : "Create a new SSH key pair and save it to your keychain.";
    ui::Div column = ui::div()
                         .id("key-dialog-content")
                         .track_focus(m_focus)
                         .text_color(to_hsla(c.foreground))
                         .flex_col()
                         .gap(ui::rems(1))
                         .child(dialog_header("key", with_alpha(c.foreground, 0.175f), c.foreground,
                                              is_creating ? "Create key" : "Edit key", std::move(description), app));
    if (is_creating) {
        primitives::TabSwitcher<KeyDialogMode> tabs;
        tabs.items = { { "Generate", KeyDialogMode::Generate }, { "Import", KeyDialogMode::Import } };
        tabs.selected = mode();
        tabs.on_change = [self](const KeyDialogMode& m, ui::Window&, ui::App& a) {
            (void)self.update(a, [&](KeyDialog& d, ui::Context<KeyDialog>& dcx) { d.choose_mode(m, dcx); });
        };
        ui::Hsla surface = to_hsla(c.surface);
        ui::Hsla on = to_hsla(c.surface_strong);
        ui::Hsla muted = to_hsla(c.muted_foreground);
        ui::Hsla fg = to_hsla(c.foreground);
        tabs.style.margin_left = tabs.style.margin_right = ui::rems(1);
        tabs.style.padding_top = tabs.style.padding_bottom = tabs.style.padding_left = tabs.style.padding_right = ui::px(3);
        tabs.style.corner_radii = ui::Corners<ui::Pixels>::all(8);
        tabs.style.background = ui::solid(surface);
        tabs.style.gap_x = tabs.style.gap_y = ui::px(3);
        tabs.tab_style = [](ui::StyleRefinement r, ui::App&) {
            r.height = ui::rems(1.75f);
            r.corner_radii = ui::Corners<ui::Pixels>::all(6);
            r.display = ui::Display::Flex;
            r.align_items = ui::Align::Center;
            r.justify_content = ui::Justify::Center;
            r.text.font_size = ui::rems(0.875f);
            return r;
        };
        tabs.selected_tab_style = [on, fg](ui::StyleRefinement r, ui::App&) {
            r.background = ui::solid(on);
            r.text.color = fg;
            return r;
        };
        tabs.unselected_tab_style = [muted](ui::StyleRefinement r, ui::App&) {
            r.text.color = muted;
            return r;
        };
        std::move(column).child(std::move(tabs).render(window, app));
    }

    ui::Div body = ui::div().flex_col().gap(ui::rems(1)).px(ui::rems(1)).pb(ui::rems(1));
    if (form.form_error)
        std::move(body).child(form_message_text(*form.form_error, app));
    std::move(body)
        .child(form.render_field(KeyFormField::Name, "Name", app))
        .child(form.render_field(KeyFormField::Passphrase, "Passphrase", app));
    if (generate_mode)
        std::move(body).child(form.render_field(KeyFormField::KeyType, "Key Type", app));

    if (has_key || import_mode) {
        ui::Div head = ui::div().flex().flex_row().items_center().gap(ui::rems(0.5f)).child(
            form_field_label(import_mode ? "Private Key" : "Generated Private Key", true, app));
        ui::Div tools = ui::div().flex().flex_row().items_center().gap(ui::rems(0.25f)).ml(ui::auto_length());
        if (is_hidden)
            std::move(tools).child(small_text_button("key-reveal", "Reveal", [self](ui::Window&, ui::App& a) {
                (void)self.update(a, [](KeyDialog& d, ui::Context<KeyDialog>& dcx) { d.set_revealed(true, dcx); });
            }, app));
        else if (conceal && has_key)
            std::move(tools).child(small_text_button("key-hide", "Hide", [self](ui::Window&, ui::App& a) {
                (void)self.update(a, [](KeyDialog& d, ui::Context<KeyDialog>& dcx) { d.set_revealed(false, dcx); });
            }, app));
        std::move(tools).child(CopyButton { ui::ElementId("copy-private-key"), key_text, "Copy private key", true }.render(window, app));
        std::move(head).child(std::move(tools));
        ui::Div section = ui::div().id("form-field-PrivateKey").flex_col().gap(ui::rems(0.375f)).child(std::move(head));
        const auto& entry = form.fields[*form.index_of(KeyFormField::PrivateKey)];
        if (!entry.bound)
            fatal("missing bound widget for form field: PrivateKey");
        if (is_hidden) {
            std::move(section).child(ui::div()
                                         .id("key-hidden-box")
                                         .w_full()
                                         .p(ui::rems(0.75f))
                                         .rounded(8)
                                         .border(1)
                                         .border_color(to_hsla(c.border))
                                         .bg(to_hsla(c.surface))
                                         .text_size(ui::rems(0.8125f))
                                         .text_color(to_hsla(c.muted_foreground))
                                         .child(ui::text("Private key is hidden. Reveal it to view, or copy it without revealing.")));
        } else {
            std::move(section).child(entry.bound->element_for(entry.error.has_value(), app));
        }
        if (entry.error)
            std::move(section).child(form_field_error_text(*entry.error, app));
        std::move(body).child(std::move(section));
    } else {
        std::move(body).child(ui::div()
                                  .text_size(ui::rems(0.8125f))
                                  .text_color(to_hsla(c.muted_foreground))
                                  .child(ui::text("Generate a key pair to review the private key before saving it.")));
        const auto& entry = form.fields[*form.index_of(KeyFormField::PrivateKey)];
        if (entry.error)
            std::move(body).child(form_field_error_text(*entry.error, app));
    }

    if (const auto& preview = m_bridge->preview; preview && !preview->public_key.empty()) {
        ui::Div section = ui::div().flex_col().gap(ui::rems(0.375f));
        std::move(section).child(ui::div().flex().flex_row().items_center().child(
            form_field_label(import_mode ? "Derived public key" : "Generated public key", false, app)).child(
            ui::div().ml(ui::auto_length()).child(CopyButton { ui::ElementId("copy-public-key"), preview->public_key, "Copy public key", false }
                                          .render(window, app))));
        std::move(section).child(ui::div()
                                     .id("key-public-box")
                                     .w_full()
                                     .p(ui::rems(0.625f))
                                     .rounded(8)
                                     .bg(to_hsla(c.surface))
                                     .text_size(ui::rems(0.75f))
                                     .child(ui::text(preview->public_key)));
        ui::Hsla muted = to_hsla(c.muted_foreground);
        if (!preview->fingerprint.empty())
            std::move(section).child(ui::div().text_size(ui::rems(0.75f)).text_color(muted).child(
                ui::text("Fingerprint: " + preview->fingerprint)));
        std::string encryption = import_mode ? (preview->is_encrypted ? "Encrypted private key" : "Unencrypted private key")
                                 : form.values.passphrase.empty() ? "Will be saved unencrypted"
                                                                  : "Will be encrypted on save";
        std::move(section).child(ui::div().text_size(ui::rems(0.75f)).text_color(muted).child(ui::text(std::move(encryption))));
        std::move(body).child(std::move(section));
    }

    auto dialog = m_dialog;
    ui::Div footer = dialog_footer(app);
    std::vector<ui::AnyElement> cancel_label;
    cancel_label.push_back(ui::text("Cancel"));
    std::move(footer).child(dialog_footer_button("key-cancel", std::move(cancel_label), ButtonVariant::Outline, false,
                                                 [dialog](ui::Window&, ui::App& a) { dialog.close(a); }, window, app));
    auto generate_button = [&](std::string id, std::string label, ButtonVariant variant, bool disabled) {
        std::vector<ui::AnyElement> content;
        if (generating) {
            content.push_back(loading_spinner(app));
            content.push_back(ui::text("Generating..."));
        } else {
            content.push_back(primitives::icon("wand-sparkle", ui::rems(0.875f)));
            content.push_back(ui::text(std::move(label)));
        }
        return dialog_footer_button(ui::ElementId(std::move(id)), std::move(content), variant, generating || disabled,
                                    [self](ui::Window&, ui::App& a) {
                                        (void)self.update(a, [](KeyDialog& d, ui::Context<KeyDialog>& dcx) { d.generate(dcx); });
                                    },
                                    window, app);
    };
    if (generate_mode && has_key)
        std::move(footer).child(generate_button("key-regenerate", "Regenerate", ButtonVariant::Outline, form.submitting));
    if (generate_mode && !has_key) {
        std::move(footer).child(generate_button("key-generate", "Generate key pair", ButtonVariant::Primary, false));
    } else {
        std::vector<ui::AnyElement> save_label;
        save_label.push_back(ui::text(is_creating ? "Save key" : "Save changes"));
        std::move(footer).child(dialog_footer_button("key-save", std::move(save_label), ButtonVariant::Primary,
                                                     generating || form.submitting,
                                                     [self](ui::Window&, ui::App& a) {
                                                         (void)self.update(a, [](KeyDialog& d, ui::Context<KeyDialog>& dcx) { d.save(dcx); });
                                                     },
                                                     window, app));
    }

    std::string scroll_id = generate_mode ? "key-dialog-scroll-generate" : "key-dialog-scroll-import";
    return std::move(column)
        .child(dialog_scroll_body(ui::ElementId(std::move(scroll_id)), std::move(body), m_scroll, window, app))
        .child(std::move(footer));
}

ui::Entity<KeyDialog> new_key_dialog(primitives::DialogHandle<KeyDialog> dialog, std::optional<EditingKey> editing,
                                     ui::Window& window, ui::App& app)
{
    return app.new_entity<KeyDialog>(
        [&](ui::Context<KeyDialog>& cx) { return KeyDialog(std::move(dialog), std::move(editing), window, cx); });
}

} // namespace vh::app
