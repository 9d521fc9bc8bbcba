/*
 * Builds the dialog that creates or edits a snippet, and saves what it holds. The name and package
 * live in a form, while the content lives in a separate editor, so validation, the unsaved-input
 * check and the save each have to look at both. Save submits the form: its pre-check tests the
 * content, then the submit listener starts a task that joins the form's values with the editor's
 * text and stores the record. The content error and the edit target sit in cells shared with the
 * callbacks, and a change of the form redraws the dialog.
 */
#include "app/snippets/snippet_dialog.h"

#include "app/components/app_button.h"
#include "app/components/auth_inputs.h"
#include "app/components/confirm.h"
#include "app/components/controls.h"
#include "app/components/dialog_header.h"
#include "app/components/form_elements.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/context/app_hosts.h"
#include "app/syntax/language_support.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/form_records.h"
#include "app/vault_lists/save_tasks.h"
#include "app/vault_lists/select_options.h"
#include "primitives/form/select_binding.h"
#include "terminal_ui/text/text_utils.h"
#include "ui/div.h"
#include "ui/text.h"

namespace vh::app {

namespace {

using V = SnippetFormValues;

// Does all its work in one app update, so the text read, the save and the form's answer see the
// same state. The form is held weakly: if it is gone by then, the save still happens and only its
// result is dropped.
ui::Task<void> snippet_submit_task(V values, ui::WeakEntity<SnippetForm> form, ui::AsyncApp cx, SnippetEditCell editing,
                                   ui::Entity<primitives::Editor> editor, primitives::DialogHandle<SnippetDialog> dialog,
                                   std::optional<Uuid> vault_id)
{
    (void)cx.update([&](ui::App& app) {
        std::optional<SnippetEditTarget> edited = *editing; // a copy: the cell may change under a later render
        // The form's values have no content, so it is read from the editor when the task runs.
        Snippet record = snippet_from_form(values, editor.read(app).text());
        // An id makes this a save of the existing snippet; without one the record is new.
        SaveRequest<Snippet, SnippetDialog> request { std::move(record), edited ? std::optional<Uuid>(edited->id) : std::nullopt,
                                                      dialog, vault_id };
        std::optional<Error> failure = save_failure_for_form(save_snippet_record(app_vault_context(app), std::move(request), app));
        // A failure keeps the dialog open with its values and the error as the form's message.
        (void)form.update(app, [&](SnippetForm& f, ui::Context<SnippetForm>& fcx) { f.finish_submit(failure, fcx); });
    });
    co_return;
}

} // namespace

Snippet snippet_from_form(const SnippetFormValues& values, std::string text)
{
    // Only the name is trimmed: "  disk " becomes "disk", but a text of "    df" keeps its
    // indentation. An empty package string stands for no package.
    return Snippet { std::string(term_ui::trim(values.name)), std::move(text),
                     values.package.empty() ? std::nullopt : parse_item_id(values.package) };
}

std::optional<Uuid> snippet_initial_package(const std::optional<SnippetEditTarget>& editing,
                                            std::optional<Uuid> default_package)
{
    // The edited snippet's own package wins. A new snippet, and an edited one that is in no
    // package, get the default, which may itself be empty.
    if (editing && editing->snippet.package_id)
        return editing->snippet.package_id;
    return default_package;
}

// The editor is made before the form because the form's submit callbacks capture it; until then
// both handles are null.
SnippetDialog::SnippetDialog(primitives::DialogHandle<SnippetDialog> dialog, SnippetEditCell editing,
                             std::optional<Uuid> default_package, ui::Context<SnippetDialog>& cx)
    : m_form(nullptr), m_editor(nullptr), m_dialog(std::move(dialog)), m_editing(std::move(editing)),
      m_focus(dialog_focus_handle(cx.app()))
{
    ui::App& app = cx.app();
    // A copy that fills the fields once. The submit task reads the cell again.
    const std::optional<SnippetEditTarget> target = *m_editing;
    std::optional<Uuid> package = snippet_initial_package(target, default_package);
    V initial { target ? target->snippet.name : std::string(), package ? package->to_string() : std::string() };

    primitives::SingleLineInput field = new_field_input(app);
    field.placeholder = "Restart web service";
    field.autofocus = true;
    auto name = app.new_entity<primitives::SingleLineInput>([&] { return std::move(field); });

    std::string text = target ? target->snippet.text : std::string();
    // The editor belongs to the dialog, so its change callback holds the dialog weakly; a strong
    // handle would be a cycle that keeps both alive.
    m_editor = app.new_entity<primitives::Editor>([&] {
        return std::move(editor_language_support(app, EditorLanguage::Bash))
            .placeholder("sudo systemctl restart {{service}}")
            .on_change([self = cx.weak_entity()](const std::string& content, ui::Window&, ui::App& a) {
                (void)self.update(a, [&](SnippetDialog& d, ui::Context<SnippetDialog>& dcx) {
                    d.on_content_changed(content, dcx);
                });
            });
    });
    m_editor.update(app, [&](primitives::Editor& e, ui::Context<primitives::Editor>& ecx) { e.set_text(text, ecx); });
    // The content is one of the dialog's fields: Tab from Package reaches it (inside it, Tab indents).
    (void)m_editor.read(app).focus_handle.tab_stop(true);
    // The baseline that `has_typed_input` compares the editor's text with.
    m_initial_text = text;

    // Preselects the same package that the form's initial values carry, so the select and the form
    // start out agreeing.
    auto package_select = new_select_state(
        app, package_options(app_vault_context(app).items().snippet_packages(), none_option<PackageOption>("No package"),
                             package));

    // The vault id is taken now, so the save carries the vault that was open when the dialog was
    // made, even if another is open at submit.
    auto listener = [editing = m_editing, editor = m_editor, handle = m_dialog,
                     vault_id = open_vault_id(app_vault_context(app))](V values, ui::WeakEntity<SnippetForm> form,
                                                                      ui::AsyncApp async) {
        return snippet_submit_task(std::move(values), std::move(form), std::move(async), editing, editor, handle, vault_id);
    };
    using Spec = primitives::FormFieldSpec<V>;
    m_form = app.new_entity<SnippetForm>([&](ui::Context<SnippetForm>& fcx) {
        SnippetForm form(initial, [](SnippetFormField f) { return field_debug_name(f); });
        (void)std::move(form).on_submit(listener).before_submit(
            [error = m_content_error, editor = m_editor](SnippetForm::Cx& fcx) {
                // Blank content stops every submit, and the name check with it, until there is content.
                bool blank = term_ui::trim(editor.read(fcx.app()).text()).empty();
                // A text of spaces sets the error and refuses the submit. With "df", an error left
                // from an earlier try is cleared and the submit goes on; if there was none,
                // nothing is redrawn.
                if (blank || *error) {
                    *error = blank ? std::optional<std::string>("Content is required") : std::nullopt;
                    // The error is drawn by the dialog, not the form; this notify reaches it
                    // through the observer set at the end of the constructor.
                    fcx.notify();
                }
                return !blank;
            });
        (void)std::move(form).add_field(
            SnippetFormField::Name,
            Spec([](const V& v) { return v.name; }, [](V& v, std::string t) { v.name = std::move(t); })
                .required("Name is required")
                .input(name));
        (void)std::move(form).add_field(
            SnippetFormField::Package,
            Spec([](const V& v) { return v.package; }, [](V& v, std::string t) { v.package = std::move(t); }));
        // Comes after both `add_field` calls, so that the fields exist when their inputs are
        // bound.
        SnippetForm bound = std::move(form).bind_inputs(fcx);
        primitives::bind_select<SnippetFormField, V, PackageOption>(
            bound, SnippetFormField::Package, package_select, select_field_callback<PackageOption>(SelectField::SnippetPackage),
            [](const PackageOption& o) { return text_of(o); }, fcx);
        return bound;
    });
    // Render reads the form's error and its submitting flag, so the dialog must be drawn again
    // whenever the form changes.
    m_observers.push_back(cx.observe(m_form, [](SnippetDialog&, ui::Entity<SnippetForm>, auto& c) { c.notify(); }));
}

bool SnippetDialog::has_typed_input(ui::App& app) const
{
    // The form's dirty check does not cover the content, hence the second test. Text typed and
    // then removed again counts as no input.
    return m_form.read(app).is_dirty() || m_editor.read(app).text() != m_initial_text;
}

void SnippetDialog::on_content_changed(const std::string& text, ui::Context<SnippetDialog>& cx)
{
    // Typing only clears the error, at the first character that is not blank; a new error appears
    // only on a submit.
    if (*m_content_error && !term_ui::trim(text).empty()) {
        m_content_error->reset();
        cx.notify();
    }
}

void SnippetDialog::save_clicked(ui::Context<SnippetDialog>& cx)
{
    // Goes through the form rather than saving directly, so the content check runs first.
    m_form.update(cx.app(), [](SnippetForm& f, ui::Context<SnippetForm>& fcx) { (void)f.submit(fcx); });
}

ui::AnyElement SnippetDialog::render(ui::Window& window, ui::Context<SnippetDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    const SnippetForm& form = m_form.read(app);
    ui::WeakEntity<SnippetDialog> self = cx.weak_entity();
    bool edit = editing();
    // The box is ten lines high whatever the text's length: 200 px at a line height of 20.
    float editor_height = m_editor.read(app).line_height() * 10;

    ui::Div content = ui::div()
                          .flex()
                          .flex_col()
                          .gap(ui::rems(0.375f))
                          .child(form_field_label("Content", true, app))
                          .child(ui::div()
                                     .id("snippet-content-box")
                                     .w_full()
                                     .h(ui::px(editor_height))
                                     .rounded(8)
                                     .border(1)
                                     .border_color(to_hsla(colours.border))
                                     .overflow_hidden()
                                     .child(ui::view_element(ui::AnyView(m_editor))));
    if (*m_content_error) {
        std::move(content).child(ui::div().id("snippet-content-error").child(form_message_text(**m_content_error, app)));
        // A new error under the editor may lie below the body's fold: once this frame has laid it out, the body
        // scrolls as little as needed to show the end of the content block (item 2: Name, Package, content).
        if (!m_content_error_scrolled) {
            // Set at once, so later renders with the same error do not scroll again and pull the
            // body back from where the user has moved it.
            m_content_error_scrolled = true;
            window.on_next_frame([scroll = m_scroll](ui::Window& w, ui::App&) mutable {
                scroll.scroll_to_item(2);
                w.refresh();
            });
        }
    } else {
        // Rearms the scroll for the next time an error appears.
        m_content_error_scrolled = false;
    }
    std::move(content).child(ui::div()
                                 .text_size(ui::rems(0.75f))
                                 .text_color(to_hsla(colours.muted_foreground))
                                 .child(ui::text("Use {{name}} or {{name:default}} to prompt for arguments.")));

    // The order matters: the error scroll addresses the content block by its index, so a child put
    // before it would shift the target.
    ui::Div body = ui::div()
                       .flex_col()
                       .w_full()
                       .gap(ui::rems(1))
                       .px(ui::rems(1))
                       .pb(ui::rems(1))
                       .child(form.render_field(SnippetFormField::Name, "Name", app))
                       .child(form.render_field(SnippetFormField::Package, "Package", app))
                       .child(std::move(content));
    // Appended last, which leaves the content block's index unchanged.
    if (form.form_error)
        std::move(body).child(form_message_text(*form.form_error, app));

    // The primary button is disabled while a submit is under way, so a second click cannot start
    // another save.
    ui::Div footer = dialog_footer_with_buttons(
        { .cancel_id = "snippet-dialog-cancel",
          .on_cancel = [dialog = m_dialog](ui::Window&, ui::App& a) { dialog.close(a); },
          .primary_id = "snippet-dialog-save",
          .primary_label = edit ? "Save changes" : "Save snippet",
          .primary_disabled = form.submitting,
          .on_primary = [self](ui::Window&, ui::App& a) { (void)self.update(a, [](SnippetDialog& d, auto& c) { d.save_clicked(c); }); } },
        window, app);

    // The header and footer stay outside the scrolling body, so the buttons remain in view. The
    // body gets the same scroll handle that the error scroll uses.
    return ui::div()
        .id("snippet-dialog-content")
        .track_focus(m_focus)
        .text_color(to_hsla(colours.foreground))
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header("brackets-curly", with_alpha(colours.foreground, 0.175f), colours.foreground,
                             edit ? "Edit snippet" : "Create snippet",
                             edit ? "Update this saved terminal snippet." : "Save a reusable terminal snippet in your vault.",
                             app))
        .child(dialog_scroll_body("dialog-scroll-content", std::move(body), m_scroll, window, app))
        .child(std::move(footer));
}

} // namespace vh::app
