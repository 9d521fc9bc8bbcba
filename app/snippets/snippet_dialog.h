// The snippet dialog: creates a snippet or edits one (a name, an optional package and the command text, whose
// "{{name}}" placeholders are asked for when it runs). Saving writes one vault item; a failed write keeps the
// dialog open with what was typed and shows the error under the form.
#pragma once

#include "app/vault/records.h"
#include "app/vault_lists/form_fields.h"
#include "primitives/dialog/dialog_handle.h"
#include "primitives/editor/editor.h"
#include "primitives/form/form_controller.h"
#include "ui/lists.h"
#include "ui/window.h"

#include <memory>
#include <optional>

namespace vh::app {

struct SnippetEditTarget {
    Snippet snippet;
    Uuid id;
};
// Shared by the snippets view and its dialog: none creates a snippet.
using SnippetEditCell = std::shared_ptr<std::optional<SnippetEditTarget>>;

struct SnippetFormValues {
    std::string name;
    std::string package; // the package id as 36 lower-case characters, or empty
};
using SnippetForm = primitives::FormController<SnippetFormField, SnippetFormValues>;

// The record a save writes: the name trimmed, the text exactly as typed, the package when its text is an id.
Snippet snippet_from_form(const SnippetFormValues& values, std::string text);
// The package the select starts on: the edited snippet's own, else the opener's default.
std::optional<Uuid> snippet_initial_package(const std::optional<SnippetEditTarget>& editing,
                                            std::optional<Uuid> default_package);

class SnippetDialog {
public:
    SnippetDialog(primitives::DialogHandle<SnippetDialog> dialog, SnippetEditCell editing,
                  std::optional<Uuid> default_package, ui::Context<SnippetDialog>& cx);
    ui::FocusHandle focus_handle() const { return m_focus; }
    const ui::Entity<SnippetForm>& form() const { return m_form; }
    const ui::Entity<primitives::Editor>& content_editor() const { return m_editor; }
    const std::optional<std::string>& content_error() const { return *m_content_error; }
    // Typed values or content differ from those the dialog opened with (a click beside it then keeps it open).
    bool has_typed_input(ui::App& app) const;
    bool editing() const { return m_editing && m_editing->has_value(); }
    // Submits the form, which first checks the content: blank content stops with "Content is required" (Enter in
    // the Name field goes the same way).
    void save_clicked(ui::Context<SnippetDialog>& cx);
    // The content editor's change handler: text typed after "Content is required" clears it.
    void on_content_changed(const std::string& text, ui::Context<SnippetDialog>& cx);
    ui::AnyElement render(ui::Window& window, ui::Context<SnippetDialog>& cx);

private:
    ui::Entity<SnippetForm> m_form;
    ui::Entity<primitives::Editor> m_editor;
    // Shared with the form's submit check, which sets it.
    std::shared_ptr<std::optional<std::string>> m_content_error = std::make_shared<std::optional<std::string>>();
    bool m_content_error_scrolled { false }; // the body was scrolled to show the error once
    std::string m_initial_text;
    primitives::DialogHandle<SnippetDialog> m_dialog;
    SnippetEditCell m_editing;
    ui::FocusHandle m_focus;
    ui::ScrollHandle m_scroll;
    std::vector<ui::Subscription> m_observers;
};

} // namespace vh::app
