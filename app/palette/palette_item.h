// The application's command palette rows. `PaletteItem` draws and matches itself (icon, title with matched chars,
// subtitle, a trailing hint) and carries its actions; the root page, the host and snippet pickers and the theme
// selector all build their rows from it. The screens the actions reach are not all built yet: they go through
// `PaletteTargets`, whose empty slots do nothing.
#pragma once

#include "app/storage/settings.h"
#include "app/vault/vault_items.h"
#include "primitives/cmdk/cmdk.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vh::app {

// Filled by the screens that own each target; an empty slot does nothing.
struct PaletteTargets {
    // Opens the host's SSH tab; with `focus_existing` a tab of the same title is activated instead.
    std::function<void(ui::Window&, ui::App&, const Uuid& id, const SshHost& host, bool focus_existing)> open_ssh_host;
    // Sends the snippet to the active terminal, followed by Enter when `run`; a template starts placeholder filling.
    std::function<void(ui::Window&, ui::App&, const std::string& text, bool run)> insert_snippet;
    // Whether the active tab holds a terminal view.
    std::function<bool(ui::App&)> has_active_terminal;
    std::function<void(ui::App&)> check_for_updates;
    // Locks the active account (else the signed-in one; else all).
    std::function<void(ui::App&)> lock_account;
};

struct PaletteItem final : primitives::CmdkCustomItem {
    std::optional<std::string> icon;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::optional<std::string> keywords;
    std::optional<primitives::CmdkPage> sub_page;
    std::shared_ptr<const std::function<bool(ui::App&)>> predicate;
    std::shared_ptr<const primitives::CmdkCallback> select;
    std::shared_ptr<const primitives::CmdkCallback> secondary;
    std::shared_ptr<const primitives::CmdkCallback> highlight;
    // Drawn at the row's right end (a shortcut label, theme swatches).
    std::shared_ptr<const primitives::CmdkElementBuilder> shortcut;

    // `keywords`, or `title` without them.
    std::optional<std::string> search_text() const { return keywords ? keywords : title; }

    bool is_visible(ui::App& app) const override { return !predicate || !*predicate || (*predicate)(app); }
    std::optional<primitives::CmdkCustomMatch> match_query(const std::string& query_lower) const override;
    std::optional<primitives::CmdkCallback> on_select() const override;
    std::optional<primitives::CmdkCallback> on_alternate() const override;
    std::optional<primitives::CmdkPage> page() const override { return sub_page; }
    std::optional<primitives::CmdkCallback> on_highlight() const override;
    ui::AnyElement render(bool selected, const primitives::CmdkMatch& match, ui::Window&, ui::App&) const override;
};

// The item behind a palette row, if it is one of ours.
const PaletteItem* as_palette_item(const primitives::CmdkItem& item);
primitives::CmdkItem palette_row(PaletteItem item);

// A shared flag of the snippets page: whether the highlighted snippet is a template.
using TemplateFlag = std::shared_ptr<bool>;

PaletteItem host_palette_item(const Uuid& id, const SshHost& host);
PaletteItem snippet_palette_item(const Snippet& snippet, size_t index, const TemplateFlag& highlighted_is_template);

// Whether the text holds a well-formed "{{name}}" or "{{name:default}}" placeholder (not escaped as "\{{", name
// not blank).
bool snippet_has_placeholders(std::string_view text);

} // namespace vh::app
