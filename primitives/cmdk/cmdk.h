// The command palette: a modal list with a search field. `Cmdk` is the long-lived view that owns the dialog handle
// and the root items; `CmdkDialog` is the content of one opening (search field, current page, matches, selection,
// list). Pages replace the list in place; choosing an item queues its callback and the closing; leaving a page
// without choosing runs its leave callback. The application installs one `Cmdk` as `CmdkGlobal` and binds
// `app::ToggleCmdk`.
#pragma once

#include "primitives/cmdk/match.h"
#include "primitives/dialog/dialog_handle.h"
#include "primitives/scroll/scrollbar_style.h"
#include "ui/entity.h"
#include "ui/list.h"
#include "ui/style.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vh::primitives {

class SingleLineInput;
class CmdkDialog;
struct CmdkItem;
struct CmdkMatch;

using CmdkCallback = std::function<void(ui::Window&, ui::App&)>;
using CmdkElementBuilder = std::function<ui::AnyElement(ui::Window&, ui::App&)>;
// Called with the query as typed.
using CmdkItemSource = std::function<std::vector<CmdkItem>(const std::string& query, ui::App&)>;
using CmdkStyleHook = std::function<ui::StyleRefinement(ui::StyleRefinement, ui::App&)>;

// One list the palette can show besides the root list.
struct CmdkPage {
    std::optional<std::string> placeholder;
    std::shared_ptr<const CmdkItemSource> items;
    // Runs when the page is left without choosing (replaced by another page, or the palette closed).
    std::shared_ptr<const std::function<void(ui::App&)>> on_leave;
    std::shared_ptr<const CmdkElementBuilder> footer;
};

struct CmdkCommand {
    std::optional<std::string> label;
    std::optional<CmdkPage> page;
    std::shared_ptr<const CmdkCallback> on_select;
    std::shared_ptr<const CmdkCallback> on_alternate;
    std::shared_ptr<const CmdkElementBuilder> trailing;
    std::shared_ptr<const CmdkCallback> on_highlight;
};

struct CmdkSeparator {};

struct CmdkCustomMatch {
    std::vector<uint64_t> label_positions;
    std::vector<uint64_t> detail_positions;
    uint32_t score = 0;
};

// Items that draw and match themselves (the application's hosts and snippets).
class CmdkCustomItem {
public:
    virtual ~CmdkCustomItem() = default;
    virtual bool is_visible(ui::App&) const { return true; }
    // `query_lower` is lower-cased already.
    virtual std::optional<CmdkCustomMatch> match_query(const std::string& query_lower) const = 0;
    virtual std::optional<CmdkCallback> on_select() const { return std::nullopt; }
    virtual std::optional<CmdkCallback> on_alternate() const { return std::nullopt; }
    virtual std::optional<CmdkPage> page() const { return std::nullopt; }
    virtual std::optional<CmdkItemSource> items() const { return std::nullopt; }
    virtual std::optional<CmdkCallback> on_highlight() const { return std::nullopt; }
    virtual ui::AnyElement render(bool selected, const CmdkMatch& match, ui::Window&, ui::App&) const = 0;
};

struct CmdkItem {
    std::variant<CmdkCommand, CmdkSeparator, std::shared_ptr<const CmdkCustomItem>> kind;

    static CmdkItem command(std::string label, CmdkCallback on_select = {});
    static CmdkItem separator() { return CmdkItem { CmdkSeparator {} }; }
    static CmdkItem custom(std::shared_ptr<const CmdkCustomItem> item) { return CmdkItem { std::move(item) }; }
    // A command that opens a page.
    static CmdkItem page_entry(std::string label, CmdkPage page);

    bool is_separator() const { return std::holds_alternative<CmdkSeparator>(kind); }
    CmdkCommand* as_command() { return std::get_if<CmdkCommand>(&kind); }
    const CmdkCommand* as_command() const { return std::get_if<CmdkCommand>(&kind); }
    const CmdkCustomItem* as_custom() const
    {
        auto* p = std::get_if<std::shared_ptr<const CmdkCustomItem>>(&kind);
        return p ? p->get() : nullptr;
    }
};

// One row of the filtered list.
struct CmdkMatch {
    std::vector<uint64_t> label_positions;
    std::vector<uint64_t> detail_positions;
    CmdkItem item;
    uint32_t score = 0;
};

// Whether the item stays for the lower-cased query. `label_lower` is the label lower-cased when the caller keeps
// it already (null: lower-cased here).
std::optional<CmdkMatch> match_item(const CmdkItem& item, const std::string& query_lower, ui::App& app,
                                    const std::string* label_lower = nullptr);
// The palette's list for a query: every item matched with `match_item` in listed order, the kept ones then sorted
// by score, highest first, with equal scores in listed order. The owned form moves the items into the matches (a
// page's items); the cloned form copies them (the root items, which stay). `labels_lower` holds the items' labels
// lower-cased when the caller keeps them (one per item; null: lower-cased here).
// `sources`, when given, receives each match's item index. With it the cloned form may take `previous`, the last
// ranking's matches over the same items, whose indices `sources` holds on entry: an item kept again moves over
// from its old match instead of being copied (with thousands of items, a copy per keystroke shows).
std::vector<CmdkMatch> rank_cmdk_items(std::vector<CmdkItem> items, const std::string& query_lower, ui::App& app);
std::vector<CmdkMatch> rank_cmdk_items_cloned(const std::vector<CmdkItem>& items, const std::string& query_lower,
                                              ui::App& app, const std::vector<std::string>* labels_lower = nullptr,
                                              std::vector<CmdkMatch> previous = {},
                                              std::vector<uint32_t>* sources = nullptr);

// Presentation settings every opening copies.
struct CmdkSettings {
    std::shared_ptr<const CmdkStyleHook> item_style;
    std::shared_ptr<const CmdkStyleHook> selected_item_style;
    std::shared_ptr<const CmdkStyleHook> separator_style;
    std::shared_ptr<const CmdkStyleHook> empty_style;
    std::shared_ptr<const std::function<VerticalScrollbarStyle(ui::App&)>> scroll_style;
    std::shared_ptr<const CmdkStyleHook> chrome_style;
    std::shared_ptr<const CmdkElementBuilder> footer;
    // Styles the search field when the content is built.
    std::shared_ptr<const std::function<void(SingleLineInput&, ui::App&)>> input_style;
    // The dialog panel's look (absent: the themed panel).
    std::shared_ptr<StyleHook> panel_style;
    std::optional<ui::Hsla> match_highlight;
};

using CmdkLeaveCell = std::shared_ptr<std::optional<std::function<void(ui::App&)>>>;

// What every opening is built from; the content builder holds a copy, so building never reaches the `Cmdk`.
struct CmdkConfig {
    std::shared_ptr<const std::vector<CmdkItem>> root_items;
    // Weak: the handle holds the builder that holds this.
    std::weak_ptr<const DialogHandle<CmdkDialog>> dialog;
    std::shared_ptr<std::optional<std::function<void(ui::App&)>>> dismiss_cell;
    std::shared_ptr<std::optional<CmdkPage>> pending_options;
    std::shared_ptr<std::optional<ui::WeakEntity<CmdkDialog>>> content;
    CmdkSettings settings;
};

// The dialog layer's content builder: takes the pending page, copies the root items and settings.
std::optional<ui::Entity<CmdkDialog>> build_cmdk_dialog(const CmdkConfig& config, ui::App& app);

class Cmdk {
public:
    Cmdk();

    // The root list; replaced as a whole.
    void set_root_items(std::vector<CmdkItem> items) { m_root_items = std::make_shared<const std::vector<CmdkItem>>(std::move(items)); }
    const std::vector<CmdkItem>& root_items() const { return *m_root_items; }

    DialogHandle<CmdkDialog> dialog;
    // The leave callback of the page shown; empty on the root list and after a choice.
    CmdkLeaveCell dismiss_cell = std::make_shared<std::optional<std::function<void(ui::App&)>>>();
    std::shared_ptr<std::optional<CmdkPage>> pending_options = std::make_shared<std::optional<CmdkPage>>();
    std::shared_ptr<std::optional<ui::WeakEntity<CmdkDialog>>> content = std::make_shared<std::optional<ui::WeakEntity<CmdkDialog>>>();
    CmdkSettings settings;

    // Whether the palette is open and not on its way out; one leaving counts as closed.
    bool shown(ui::App& app) const;
    // Opens the palette on a page; while it is shown, switches the shown palette to it.
    void open(CmdkPage options, ui::Window& window, ui::Context<Cmdk>& cx);
    void toggle(ui::Window& window, ui::Context<Cmdk>& cx);
    // The dialog's anchor; place it in the window's tree on every frame.
    ui::AnyElement render(ui::Window& window, ui::Context<Cmdk>& cx);
    // The live content, if any.
    std::optional<ui::Entity<CmdkDialog>> live_content() const;
    CmdkConfig config() const;

private:
    std::shared_ptr<const std::vector<CmdkItem>> m_root_items = std::make_shared<const std::vector<CmdkItem>>();
    std::shared_ptr<const DialogHandle<CmdkDialog>> m_dialog_ref = std::make_shared<const DialogHandle<CmdkDialog>>(dialog);
};

class CmdkDialog {
public:
    std::optional<size_t> selected;
    std::vector<CmdkItem> root_items;
    std::vector<CmdkMatch> matches;
    std::string query;
    std::optional<CmdkPage> page;
    DialogHandle<CmdkDialog> dialog;
    std::optional<ui::Entity<SingleLineInput>> input;
    std::optional<ui::FocusHandle> input_focus;
    ui::ListState list_state { 0, ui::ListAlignment::Top, 1000 };
    CmdkLeaveCell dismiss_cell;
    CmdkSettings settings;
    // Lower-cased root labels, kept for this opening (one per root item; empty for others).
    std::vector<std::string> root_labels_lower;
    // The root item index of each match while the root list is shown (empty on a page).
    std::vector<uint32_t> match_sources;

    ui::FocusHandle focus_handle() const;

    void set_query(std::string query, ui::Window& window, ui::Context<CmdkDialog>& cx);
    void apply_options(CmdkPage options, ui::Window& window, ui::Context<CmdkDialog>& cx);
    void confirm(bool secondary, ui::Window& window, ui::Context<CmdkDialog>& cx);
    void close_and_run(std::optional<CmdkCallback> callback, ui::Window& window, ui::Context<CmdkDialog>& cx);
    void notify_highlight(ui::Window& window, ui::App& app);
    void select_next();
    void select_prev();
    // Whether the dialog is on its way out (rows ignore the pointer then).
    bool closing(ui::App& app) const;
    float list_height() const;
    // Matches of the current query against the root list or the page's items.
    void rerank(ui::App& app);

    ui::AnyElement render(ui::Window& window, ui::Context<CmdkDialog>& cx);
    ui::AnyElement render_item(size_t index, std::optional<size_t> selected_ix, bool closing_flag,
                               const std::vector<CmdkMatch>& rows, const ui::StyleRefinement& row_style,
                               const ui::StyleRefinement& selected_style, const ui::StyleRefinement& separator_style,
                               ui::WeakEntity<CmdkDialog> weak, ui::Window& window, ui::App& app) const;
};

// The application-wide palette, looked up by type.
struct CmdkGlobal {
    ui::Entity<Cmdk> cmdk;
};

// Opens the palette of the active window on a page, after the current update. Nothing without an active window or
// an installed palette.
void open_cmdk(ui::App& app, CmdkPage options);
// Toggles the palette in the active window, after the current update.
void toggle_cmdk_deferred(ui::App& app);
// Installs the palette as the global and registers the `app::ToggleCmdk` listener (once per application).
void install_cmdk(ui::App& app, ui::Entity<Cmdk> cmdk);

} // namespace vh::primitives
