/*
 * Filters and ranks the palette's items for a query, builds the content of each opening, and draws
 * it with its keyboard and pointer handling. An opening starts by leaving a page in a shared cell,
 * which the dialog layer's builder takes out when it makes the content. From then on every edit of
 * the search field re-ranks the matches, resets the list to their count and picks the first
 * selectable row. Choosing a row either swaps the page in place or queues a callback followed by
 * the close. A second shared cell holds the current page's leave callback, and a choice must empty
 * it before the dialog closes.
 */
#include "primitives/cmdk/cmdk.h"

#include "primitives/actions/misc_actions.h"
#include "primitives/cmdk/cmdk_row.h"
#include "primitives/dialog/dialog_anchor.h"
#include "primitives/focus/focus_trap_manager.h"
#include "primitives/scroll/scroll_area.h"
#include "primitives/text/single_line_input.h"
#include "primitives/theme/widget_theme.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/unicode.h"
#include "ui/window.h"

#include <algorithm>
#include <utility>

namespace vh::primitives {

namespace {

// In pixels. With unmeasured rows counted at 32 px each, the cap is reached at 12 rows.
constexpr float list_max_height = 384;

// Carries no data: its presence among the app's globals is the flag that the toggle listener is
// registered.
struct CmdkListenerInstalled {};

// Both a null pointer and an empty function mean "no hook"; the result is then a refinement that
// sets nothing, so callers can apply it without a check.
ui::StyleRefinement apply_hook(const std::shared_ptr<const CmdkStyleHook>& hook, ui::App& app)
{
    return hook && *hook ? (*hook)(ui::StyleRefinement {}, app) : ui::StyleRefinement {};
}

// Runs in the window after the current update; nothing when the window has gone.
void defer_in_window(ui::App& app, uint64_t window_id, std::function<void(ui::Window&, ui::App&)> step)
{
    // The window is held by id and looked up again when the step runs, since it may be closed in
    // between; a kept pointer could dangle.
    app.defer([window_id, step = std::move(step)](ui::App& a) {
        if (ui::Window* w = a.window_by_id(window_id))
            step(*w, a);
    });
}

// The window and the palette are both settled now, at the call, and only the step itself waits. A
// palette installed or a window activated before the step runs does not change its target.
void with_global_cmdk(ui::App& app, std::function<void(Cmdk&, ui::Window&, ui::Context<Cmdk>&)> step)
{
    ui::Window* window = app.active_window();
    if (!window || !app.has_global<CmdkGlobal>())
        return;
    ui::Entity<Cmdk> cmdk = app.global<CmdkGlobal>().cmdk;
    defer_in_window(app, window->id(), [cmdk, step = std::move(step)](ui::Window& w, ui::App& a) {
        cmdk.update(a, [&](Cmdk& c, ui::Context<Cmdk>& cx) { step(c, w, cx); });
    });
}

} // namespace

CmdkItem CmdkItem::command(std::string label, CmdkCallback on_select)
{
    CmdkCommand c;
    c.label = std::move(label);
    // An empty function leaves the pointer null, so choosing the item just closes the palette.
    if (on_select)
        c.on_select = std::make_shared<const CmdkCallback>(std::move(on_select));
    return CmdkItem { std::move(c) };
}

// No select callback is set, as `confirm` looks at the page first and would not reach it.
CmdkItem CmdkItem::page_entry(std::string label, CmdkPage page)
{
    CmdkCommand c;
    c.label = std::move(label);
    c.page = std::move(page);
    return CmdkItem { std::move(c) };
}

namespace {

// What a match adds to its item.
struct MatchDetails {
    // Where the query matched in the label, for the highlight when the row is drawn. Only custom
    // items fill the detail positions.
    std::vector<uint64_t> label_positions;
    std::vector<uint64_t> detail_positions;
    uint32_t score = 0;
};

// Decides whether one item stays, without copying the item itself, so that ranking can settle the
// order before it takes any item. The tests run from general to specific: visibility, empty query,
// separator, then the item's own match.
std::optional<MatchDetails> match_details(const CmdkItem& item, const std::string& query_lower, ui::App& app,
                                          const std::string* label_lower)
{
    const CmdkCustomItem* custom = item.as_custom();
    // Comes before the empty-query case, so a hidden custom item is missing from the unfiltered
    // list too.
    if (custom && !custom->is_visible(app))
        return std::nullopt;
    // An empty query keeps everything, separators and unlabelled commands included. All get the
    // same top score, so the tie-break by place leaves the list in its listed order.
    if (query_lower.empty())
        return MatchDetails { {}, {}, UINT32_MAX };
    // Separators only divide the unfiltered list; once a query reorders the rows they would divide
    // nothing meaningful.
    if (item.is_separator())
        return std::nullopt;
    if (custom) {
        auto m = custom->match_query(query_lower);
        if (!m)
            return std::nullopt;
        return MatchDetails { std::move(m->label_positions), std::move(m->detail_positions), m->score };
    }
    const CmdkCommand* command = item.as_command();
    if (!command->label)
        return std::nullopt;
    // Declared outside the branch because `label_lower` may point at it until the match below is
    // done.
    std::string lowered;
    if (!label_lower) {
        lowered = ui::unicode::to_lower(*command->label);
        label_lower = &lowered;
    }
    auto m = match_positions(*label_lower, query_lower);
    if (!m)
        return std::nullopt;
    return MatchDetails { std::move(m->positions), {}, m->score };
}

// Matches every item, then builds the matches in their final order, so each kept item is taken once (`take(i)`
// copies or moves item i): with thousands of items a match is costly to move about. `sources`, when given,
// receives each match's item index.
template<typename Take>
std::vector<CmdkMatch> rank_into_matches(const std::vector<CmdkItem>& items, const std::string& query_lower,
                                         ui::App& app, const std::vector<std::string>* labels_lower, Take&& take,
                                         std::vector<uint32_t>* sources = nullptr)
{
    // The first pass only matches and moves no item, because `take` may empty an item that is
    // still to be matched.
    std::vector<std::pair<uint32_t, MatchDetails>> kept; // (item index, details), in listed order
    kept.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const CmdkCommand* command = items[i].as_command();
        // The kept lower-cased label is used only for a command that has a label and an index the
        // vector covers; otherwise null makes `match_details` lower-case it itself.
        const std::string* lower = labels_lower && i < labels_lower->size() && command && command->label
            ? &(*labels_lower)[i] : nullptr;
        if (auto d = match_details(items[i], query_lower, app, lower))
            kept.emplace_back(uint32_t(i), std::move(*d));
    }
    // (score, place among the kept): the place breaks ties, so equal scores keep the listed order.
    std::vector<std::pair<uint32_t, uint32_t>> order(kept.size());
    for (uint32_t k = 0; k < kept.size(); ++k)
        order[k] = { kept[k].second.score, k };
    // Scores 5, 9, 5 give the pairs (5,0), (9,1), (5,2), sorted to (9,1), (5,0), (5,2).
    // `std::sort` is not stable, so without the place the two fives could swap between keystrokes.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<CmdkMatch> out;
    out.reserve(order.size());
    // Cleared only here, after matching; a caller that needs the old indices must have read them
    // before the call.
    if (sources) {
        sources->clear();
        sources->reserve(order.size());
    }
    for (const auto& [score, k] : order) {
        // Bound by reference so the position vectors can be moved out. Each k occurs once in
        // `order`, so no entry is read after it has been emptied.
        auto& [i, d] = kept[k];
        out.push_back(CmdkMatch { std::move(d.label_positions), std::move(d.detail_positions), take(i), score });
        if (sources)
            sources->push_back(i);
    }
    return out;
}

} // namespace

// The single-item form of the same test; unlike the ranking, it copies the item into the match.
std::optional<CmdkMatch> match_item(const CmdkItem& item, const std::string& query_lower, ui::App& app,
                                    const std::string* label_lower)
{
    auto d = match_details(item, query_lower, app, label_lower);
    if (!d)
        return std::nullopt;
    return CmdkMatch { std::move(d->label_positions), std::move(d->detail_positions), item, d->score };
}

std::vector<CmdkMatch> rank_cmdk_items(std::vector<CmdkItem> items, const std::string& query_lower, ui::App& app)
{
    // `items` is this function's own copy, and each kept index is taken once after all matching is
    // done, so moving out of it is enough.
    return rank_into_matches(items, query_lower, app, nullptr, [&](size_t i) { return std::move(items[i]); });
}

std::vector<CmdkMatch> rank_cmdk_items_cloned(const std::vector<CmdkItem>& items, const std::string& query_lower,
                                              ui::App& app, const std::vector<std::string>* labels_lower,
                                              std::vector<CmdkMatch> previous, std::vector<uint32_t>* sources)
{
    // Where each item sits among the previous matches, when `sources` still describes them.
    std::vector<uint32_t> previous_slot;
    // The sizes must agree, or the indices belong to some other ranking and a wrong item would be
    // moved over. With six items and sources {4, 1}, slot 4 becomes 0, slot 1 becomes 1 and the
    // rest stay at UINT32_MAX. The table is built before the ranking, which overwrites `sources`.
    if (sources && !previous.empty() && sources->size() == previous.size()) {
        previous_slot.assign(items.size(), UINT32_MAX);
        for (uint32_t k = 0; k < sources->size(); ++k)
            if ((*sources)[k] < previous_slot.size())
                previous_slot[(*sources)[k]] = k;
    }
    return rank_into_matches(items, query_lower, app, labels_lower, [&](size_t i) -> CmdkItem {
        // An item shown by the last query is moved from its old match; one that comes back after
        // being filtered out has no slot and is copied from the root list.
        if (i < previous_slot.size())
            if (uint32_t k = previous_slot[i]; k != UINT32_MAX)
                return std::move(previous[k].item);
        return items[i];
    }, sources);
}

// ---- Cmdk --------------------------------------------------------------------------------------------------------

Cmdk::Cmdk() = default;

// The cell keeps only a weak reference, which may outlast the content, so the result is also empty
// when the entity no longer exists.
std::optional<ui::Entity<CmdkDialog>> Cmdk::live_content() const
{
    auto view = dialog.view();
    if (!view || !*content)
        return std::nullopt;
    return (*content)->upgrade();
}

bool Cmdk::shown(ui::App& app) const
{
    auto view = dialog.view();
    return view && !view->read(app).closing;
}

// Two paths: a palette already shown changes its page in place, and otherwise the page waits in
// `pending_options` until the builder runs.
void Cmdk::open(CmdkPage options, ui::Window& window, ui::Context<Cmdk>& cx)
{
    if (shown(cx.app())) {
        if (auto live = live_content()) {
            live->update(cx.app(), [&](CmdkDialog& d, ui::Context<CmdkDialog>& dcx) {
                d.apply_options(std::move(options), window, dcx);
            });
        }
        // Returns even when there was no live content to update, so the page is then dropped
        // rather than left pending for a later opening.
        return;
    }
    *pending_options = std::move(options);
    // Must follow the assignment above, since opening is what leads to the builder that reads the
    // cell.
    dialog.set_open(true, window, cx.app());
}

// Sets no pending page, so with an empty cell the palette opens on the root list.
void Cmdk::toggle(ui::Window& window, ui::Context<Cmdk>& cx)
{
    if (shown(cx.app())) {
        dialog.close(cx.app());
        return;
    }
    // One still leaving (its exit runs for a while after a choice, longer on a busy machine) is replaced.
    dialog.set_open(true, window, cx.app());
}

// The cells are shared pointers, so a page put in later is still seen through an older config. The
// root list and the settings are taken as they are now; `render` makes a new config each time,
// which is how changes to them reach later openings.
CmdkConfig Cmdk::config() const { return CmdkConfig { m_root_items, m_dialog_ref, dismiss_cell, pending_options, content, settings }; }

// Builds the content in steps: the search field, the dialog that refers to it, the first ranking,
// and last the field's handlers, which need the finished dialog.
std::optional<ui::Entity<CmdkDialog>> build_cmdk_dialog(const CmdkConfig& config, ui::App& app)
{
    std::shared_ptr<const DialogHandle<CmdkDialog>> handle = config.dialog.lock();
    // The handle cannot be locked once the `Cmdk` that owns it has gone; then there is nothing to
    // open.
    if (!handle)
        return std::nullopt;
    const CmdkSettings& settings = config.settings;
    const auto& dismiss_cell = config.dismiss_cell;
    // Taken out, not copied: a page serves one opening, and the next toggle must start from the
    // root list again.
    std::optional<CmdkPage> options = std::exchange(*config.pending_options, std::nullopt);
    auto input = app.new_entity<SingleLineInput>([&](ui::Context<SingleLineInput>& icx) {
        SingleLineInput f(icx.app());
        if (options && options->placeholder)
            f.placeholder = *options->placeholder;
        // Runs after the page's placeholder is set, so the style function sees that text and has
        // the last word on it.
        if (settings.input_style && *settings.input_style)
            (*settings.input_style)(f, icx.app());
        return f;
    });
    auto entity = app.new_entity<CmdkDialog>([&] {
        CmdkDialog d;
        d.root_items = *config.root_items;
        d.dialog = *handle;
        d.dismiss_cell = dismiss_cell;
        d.settings = settings;
        d.input = input;
        d.input_focus = input.read(app).focus_handle;
        d.page = options;
        // Kept parallel to the root items by index: separators, custom items and unlabelled
        // commands hold an empty string, which `rank_into_matches` never uses.
        d.root_labels_lower.resize(d.root_items.size());
        for (size_t i = 0; i < d.root_items.size(); ++i)
            if (const CmdkCommand* c = d.root_items[i].as_command(); c && c->label)
                d.root_labels_lower[i] = ui::unicode::to_lower(*c->label);
        return d;
    });
    entity.update(app, [&](CmdkDialog& d, ui::Context<CmdkDialog>&) {
        d.rerank(app);
        // Separators cannot be chosen, so the selection starts at the first other row, or stays
        // empty when there is none.
        d.selected.reset();
        for (size_t i = 0; i < d.matches.size(); ++i)
            if (!d.matches[i].item.is_separator()) {
                d.selected = i;
                break;
            }
        d.list_state.reset(d.matches.size());
    });
    // The dialog owns the field and the field owns these handlers; a strong reference here would
    // close a cycle and keep both alive.
    auto weak = entity.downgrade();
    input.update(app, [&](SingleLineInput& f, ui::Context<SingleLineInput>&) {
        f.on_change = [weak](const std::string& text, ui::Window& w, ui::App& a) {
            (void)weak.update(a, [&](CmdkDialog& d, ui::Context<CmdkDialog>& dcx) { d.set_query(text, w, dcx); });
        };
        f.on_submit = [weak](const std::string&, ui::Window& w, ui::App& a) {
            (void)weak.update(a, [&](CmdkDialog& d, ui::Context<CmdkDialog>& dcx) { d.confirm(false, w, dcx); });
        };
    });
    // The cell outlives single openings, so it is reset when this one has no leave callback;
    // otherwise closing could run one left from an earlier page.
    if (options && options->on_leave)
        *dismiss_cell = *options->on_leave;
    else
        dismiss_cell->reset();
    *config.content = weak;
    return entity;
}

ui::AnyElement Cmdk::render(ui::Window&, ui::Context<Cmdk>& cx)
{
    // The handler captures the shared cell rather than the `Cmdk`. The cell is empty after a
    // choice, so only leaving without one gets to run a callback.
    dialog.set_handler([cell = dismiss_cell](ui::App& app) {
        // Taken out first: the callback may open the palette again, which sets the cell.
        auto callback = std::exchange(*cell, std::nullopt);
        // The outer test is for an empty cell, the inner for a cell that holds an empty function,
        // which would throw when called.
        if (callback && *callback)
            (*callback)(app);
    });
    (void)cx;
    auto builder = [config = config()](ui::Window&, ui::App& app) { return build_cmdk_dialog(config, app); };
    // A page lists what the account in front holds and acts with it: when that account leaves the front, the
    // palette closes as Escape would (the page's leave callback runs), never to show it to the next one.
    auto anchor = DialogAnchor<CmdkDialog>("cmdk-dialog-anchor")
                      .handle(dialog)
                      .ownership(DialogOwnership::Cancel)
                      .content(std::move(builder));
    if (settings.panel_style)
        return std::move(anchor).panel_style(*settings.panel_style);
    return anchor;
}

// ---- CmdkDialog --------------------------------------------------------------------------------------------------

ui::FocusHandle CmdkDialog::focus_handle() const { return *input_focus; }

// Recomputes the matches only. The caller must then reset the list to the new count and pick a
// selection, because both still describe the old rows.
void CmdkDialog::rerank(ui::App& app)
{
    std::string lower = ui::unicode::to_lower(query);
    if (!page) {
        // The root items stay: each query copies the ones it keeps, lending the last query's matches so typing into
        // a long list copies only the items that come back.
        matches = rank_cmdk_items_cloned(root_items, lower, app, &root_labels_lower, std::move(matches), &match_sources);
        return;
    }
    // The indices refer to root items and mean nothing for a page's matches.
    match_sources.clear();
    // The source gets the query as typed and may filter by it, but its result is still matched
    // against the lower-cased query below. A source that returns items which do not match will see
    // them dropped.
    std::vector<CmdkItem> items = page->items && *page->items ? (*page->items)(query, app) : std::vector<CmdkItem> {};
    matches = rank_cmdk_items(std::move(items), lower, app);
}

// Keeps the matches, the list's row count and the selection in step, in that order. The highlight
// callback comes last, when all three agree.
void CmdkDialog::set_query(std::string text, ui::Window& window, ui::Context<CmdkDialog>& cx)
{
    query = std::move(text);
    rerank(cx.app());
    list_state.reset(matches.size());
    selected.reset();
    for (size_t i = 0; i < matches.size(); ++i)
        if (!matches[i].item.is_separator()) {
            selected = i;
            break;
        }
    cx.notify();
    notify_highlight(window, cx.app());
}

// Tells the selected item that it is now highlighted, which lets an item preview its effect. It
// does not compare with the previous selection, so the same item can be told repeatedly.
void CmdkDialog::notify_highlight(ui::Window& window, ui::App& app)
{
    if (!selected || *selected >= matches.size())
        return;
    const CmdkItem& item = matches[*selected].item;
    if (const CmdkCommand* c = item.as_command()) {
        if (c->on_highlight && *c->on_highlight)
            (*c->on_highlight)(window, app);
    } else if (const CmdkCustomItem* custom = item.as_custom()) {
        if (auto cb = custom->on_highlight(); cb && *cb)
            (*cb)(window, app);
    }
}

// Swaps the list under the open dialog. The old page's leave callback runs first, while that page
// is still in place and before its callback in the cell is replaced.
void CmdkDialog::apply_options(CmdkPage options, ui::Window& window, ui::Context<CmdkDialog>& cx)
{
    if (page && page->on_leave && *page->on_leave)
        (*page->on_leave)(cx.app());
    page = std::move(options);
    // Needs the new page already set, because the ranking reads its items from `page`. The search
    // starts over with an empty query.
    set_query(std::string(), window, cx);
    if (page->on_leave)
        *dismiss_cell = *page->on_leave;
    else
        dismiss_cell->reset();
    std::optional<std::string> placeholder = page->placeholder;
    // A choice made with Enter arrives here from the field's own submit handler, so the field is
    // changed only after the current update has finished. The field is captured by handle and the
    // placeholder by value, as the page may have changed by then.
    defer_in_window(cx.app(), window.id(), [input = input, placeholder](ui::Window&, ui::App& a) {
        if (!input)
            return;
        input->update(a, [&](SingleLineInput& f, ui::Context<SingleLineInput>& icx) {
            f.set_text(std::string(), icx);
            if (placeholder)
                f.placeholder = *placeholder;
            icx.notify();
        });
    });
}

// The primary action tries a page, then an item source, then the select callback; the secondary
// action knows only the alternate callback and does nothing without one.
void CmdkDialog::confirm(bool secondary, ui::Window& window, ui::Context<CmdkDialog>& cx)
{
    if (!selected || *selected >= matches.size())
        return;
    // A copy, because `apply_options` replaces `matches` and would destroy the item whose page is
    // being opened.
    CmdkItem item = matches[*selected].item;
    if (item.is_separator())
        return;
    if (const CmdkCommand* c = item.as_command()) {
        if (secondary) {
            if (c->on_alternate && *c->on_alternate)
                close_and_run(*c->on_alternate, window, cx);
            return;
        }
        if (c->page) {
            apply_options(*c->page, window, cx);
            return;
        }
        // A command without a select callback still closes the palette.
        close_and_run(c->on_select ? std::optional<CmdkCallback>(*c->on_select) : std::nullopt, window, cx);
        return;
    }
    const CmdkCustomItem* custom = item.as_custom();
    if (secondary) {
        if (auto cb = custom->on_alternate())
            close_and_run(std::move(cb), window, cx);
        return;
    }
    if (auto p = custom->page()) {
        apply_options(std::move(*p), window, cx);
        return;
    }
    if (auto source = custom->items()) {
        // A bare source becomes a page without placeholder, footer or leave callback.
        CmdkPage p;
        p.items = std::make_shared<const CmdkItemSource>(std::move(*source));
        apply_options(std::move(p), window, cx);
        return;
    }
    close_and_run(custom->on_select(), window, cx);
}

void CmdkDialog::close_and_run(std::optional<CmdkCallback> callback, ui::Window& window, ui::Context<CmdkDialog>& cx)
{
    // Emptied before the close is queued: the dialog's handler runs whatever is in the cell, and a
    // choice must not count as leaving the page.
    dismiss_cell->reset();
    // The callback runs before the close, in the same deferred step. The handle is copied into it,
    // so the step does not depend on this dialog object still existing.
    defer_in_window(cx.app(), window.id(), [callback = std::move(callback), handle = dialog](ui::Window& w, ui::App& a) {
        if (callback && *callback)
            (*callback)(w, a);
        handle.close(a);
    });
}

namespace {

// The next selectable row from `selected` going forward or back, wrapping over the ends; with no valid selection,
// the first (forward) or last selectable row. Separators are never selected.
std::optional<size_t> step_selection(const std::vector<CmdkMatch>& matches, std::optional<size_t> selected, bool forward)
{
    size_t n = matches.size();
    // Adding n before subtracting keeps the unsigned index from wrapping below zero: with 3 rows,
    // back from 0 gives (0 + 3 - 1) % 3 = 2. It must not be called with n = 0.
    auto next = [&](size_t j) { return forward ? (j + 1) % n : (j + n - 1) % n; };
    if (n == 0)
        return std::nullopt;
    if (!selected || *selected >= n) {
        // Counts k up to n, so a list of nothing but separators ends the search instead of
        // circling forever.
        for (size_t k = 0, j = forward ? 0 : n - 1; k < n; ++k, j = next(j))
            if (!matches[j].item.is_separator())
                return j;
        return std::nullopt;
    }
    // Stops on returning to the start, so a sole selectable row stays selected.
    for (size_t j = next(*selected); j != *selected; j = next(j))
        if (!matches[j].item.is_separator())
            return j;
    return selected;
}

} // namespace

void CmdkDialog::select_next() { selected = step_selection(matches, selected, true); }

void CmdkDialog::select_prev() { selected = step_selection(matches, selected, false); }

float CmdkDialog::list_height() const
{
    // The list element has no height of its own: it is as tall as its rows, up to the cap. Rows not measured yet
    // count at the mean of those measured.
    const auto& heights = list_state.state()->heights;
    // Three rows measured at 30, 32 and 34 px have a mean of 32; with ten rows the height is 96 +
    // 7 × 32 = 320 px. Twenty rows would give 640 and are cut to 384.
    float measured = 0;
    size_t known = 0;
    for (const auto& h : heights)
        if (h) {
            measured += *h;
            ++known;
        }
    float fallback = known ? measured / float(known) : 32.0f;
    return std::min(list_max_height, measured + fallback * float(heights.size() - known));
}

bool CmdkDialog::closing(ui::App& app) const
{
    auto view = dialog.view();
    return view && view->read(app).closing;
}

// Draws one row for the list. The event handlers keep the row's index and a weak reference, not
// the match, since the matches may be replaced before an event arrives.
ui::AnyElement CmdkDialog::render_item(size_t index, std::optional<size_t> selected_ix, bool closing_flag,
                                       const std::vector<CmdkMatch>& rows, const ui::StyleRefinement& row_style,
                                       const ui::StyleRefinement& selected_style,
                                       const ui::StyleRefinement& separator_style, ui::WeakEntity<CmdkDialog> weak,
                                       ui::Window& window, ui::App& app) const
{
    const CmdkMatch& m = rows[index];
    float rem = window.rem_size();
    if (m.item.is_separator()) {
        auto line = ui::div().h(ui::px(1)).bg(ui::Hsla { 0, 0, 0, 0.12f });
        auto inner = ui::div();
        inner.style().refine(separator_style);
        // At a 16 px rem the padding is 6 px above and below the 1 px line.
        return ui::div().py(ui::px(0.375f * rem)).child(std::move(inner).child(std::move(line)));
    }
    const CmdkCustomItem* custom = m.item.as_custom();
    CmdkRow row = cmdk_row_new(custom ? "cmd-custom" : "cmd-item", int64_t(index));
    // A reference into `row`, so all styling through it must come before `row` is moved into
    // `cmdk_row_set_handler`.
    ui::Div& body = row.container;
    (void)std::move(body).w_full();
    if (custom) {
        (void)std::move(body).child(custom->render(selected_ix == index, m, window, app));
    } else {
        const CmdkCommand& c = *m.item.as_command();
        (void)std::move(body).flex().flex_row().items_center().gap(ui::px(0.5f * rem));
        if (c.label) {
            // The list builds its rows while it lays out, outside the text styles of the elements around it: the
            // row's own text style is what the label inherits.
            ui::TextStyleRefinement text;
            text.color = widget_theme(app).text;
            text.family = widget_theme(app).font_family;
            // The selected style is refined after the row style, so it wins wherever both set a
            // value; the row's body below follows the same order.
            text.refine(row_style.text);
            if (selected_ix == index)
                text.refine(selected_style.text);
            // Must be popped on the same path: a style left on the stack would carry over to
            // whatever is drawn next.
            window.push_text_style(text);
            // One line, cut with an ellipsis when the row is too narrow, as the application's own rows are; an
            // unwrapped label is also shaped once per query rather than again for every width the layout tries.
            (void)std::move(body).child(ui::div().min_w(ui::px(0)).overflow_hidden().truncate().child(
                highlighted_text(*c.label, m.label_positions, std::nullopt, settings.match_highlight, window)));
            window.pop_text_style();
        }
        if (c.trailing && *c.trailing)
            (void)std::move(body).child(ui::div().ml(ui::auto_length()).flex_shrink_0().child((*c.trailing)(window, app)));
    }
    body.style().refine(row_style);
    if (selected_ix == index)
        body.style().refine(selected_style);
    (void)std::move(body).on_hover([weak, index, closing_flag](bool hovered, ui::Window& w, ui::App& a) {
        if (!hovered || closing_flag)
            return;
        (void)weak.update(a, [&](CmdkDialog& d, ui::Context<CmdkDialog>& dcx) {
            // The row may have been built for a longer list than the present one.
            if (index >= d.matches.size())
                return;
            d.selected = index;
            d.notify_highlight(w, a);
            dcx.notify();
        });
    });
    // A click selects its row first, because `confirm` acts on the selection and not on an index.
    // Propagation stops even while closing, so a late click does not fall through to what lies
    // behind.
    CmdkRow done = cmdk_row_set_handler(std::move(row), [weak, index, closing_flag](ui::Window& w, ui::App& a) {
        w.stop_propagation();
        if (closing_flag)
            return;
        (void)weak.update(a, [&](CmdkDialog& d, ui::Context<CmdkDialog>& dcx) {
            if (index >= d.matches.size())
                return;
            d.selected = index;
            d.confirm(false, w, dcx);
            dcx.notify();
        });
    });
    return std::move(done).render(window, app);
}

ui::AnyElement CmdkDialog::render(ui::Window& window, ui::Context<CmdkDialog>& cx)
{
    ui::App& app = cx.app();
    const WidgetTheme& theme = widget_theme(app);
    ui::StyleRefinement row_style = apply_hook(settings.item_style, app);
    ui::StyleRefinement selected_style = apply_hook(settings.selected_item_style, app);
    ui::StyleRefinement separator_style = apply_hook(settings.separator_style, app);
    ui::StyleRefinement empty_style = apply_hook(settings.empty_style, app);
    VerticalScrollbarStyle scroll = settings.scroll_style && *settings.scroll_style ? (*settings.scroll_style)(app)
                                                                                     : VerticalScrollbarStyle {};
    // The page's own footer takes precedence over the one in the settings; an empty function
    // counts as none.
    const CmdkElementBuilder* footer = nullptr;
    if (page && page->footer && *page->footer)
        footer = page->footer.get();
    else if (settings.footer && *settings.footer)
        footer = settings.footer.get();
    // Without a footer the list forms the bottom edge of the palette, so its edge fades take on
    // the chrome's lower corner radii.
    if (!footer && settings.chrome_style && *settings.chrome_style) {
        ui::StyleRefinement chrome = (*settings.chrome_style)(ui::StyleRefinement {}, app);
        if (chrome.corner_radii) {
            scroll.edge_fade_corner_radii.bottom_right = chrome.corner_radii->bottom_right;
            scroll.edge_fade_corner_radii.bottom_left = chrome.corner_radii->bottom_left;
        }
    }
    bool closing_flag = closing(app);
    auto weak = cx.weak_entity();
    std::optional<size_t> sel = selected;
    // Rows are built from the matches as they are when the list asks, not from a copy of 10,000 of them per query.
    auto render_row = [sel, closing_flag, row_style, selected_style, separator_style, weak](
                          size_t index, ui::Window& w, ui::App& a) -> ui::AnyElement {
        // The list asks for rows later, perhaps after the content has gone or the matches have
        // shrunk; both cases get an empty element.
        auto self = weak.upgrade();
        if (!self)
            return ui::div();
        const CmdkDialog& d = self->read(a);
        if (index >= d.matches.size())
            return ui::div();
        return d.render_item(index, sel, closing_flag, d.matches, row_style, selected_style, separator_style, weak, w, a);
    };
    // Shared by the tracker, the scrollbar and the edge fades below: the tracker is given the
    // list's state, and the other two work from the same metrics.
    ScrollMetricsCell metrics = new_scroll_metrics_cell();
    // In a window too low for the whole palette the list gives up height, not the search field or the footer: it
    // shrinks to what the dialog layer leaves and scrolls.
    auto list = ui::list(list_state, std::move(render_row)).w_full().h(ui::px(list_height())).min_h(ui::px(0));
    ui::Div bare = ui::div()
                            .relative()
                            .overflow_hidden()
                            .w_full()
                            .flex()
                            .flex_col()
                            .min_h(ui::px(0))
                            .child(std::move(list))
                            .child(list_scroll_metrics_tracker(list_state, metrics))
                            .child(ui::div()
                                       .absolute()
                                       .top(ui::px(0))
                                       .right(ui::px(0))
                                       .bottom(ui::px(0))
                                       .w(ui::px(scroll.gutter_width()))
                                       .child(VerticalScrollbar("cmdk-scrollbar", metrics, list_scroll_to_offset(list_state))
                                                  .style(scroll)));
    ui::Div container = with_scroll_edge_fades(std::move(bare), scroll.edge_fade_colour, scroll.edge_fade_corner_radii, metrics);
    if (matches.empty()) {
        auto empty = ui::div().id("cmdk-empty").text_color(theme.text_muted).child(ui::text("No results"));
        empty.style().refine(empty_style);
        (void)std::move(container).child(std::move(empty));
    }
    // Registered for the capture phase, so the palette sees arrows and Tab before the search field
    // that has the focus.
    auto key_listener = [weak](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
        // Key repeats are ignored: holding an arrow moves the selection by one row.
        if (e.is_held)
            return;
        const std::string& key = e.keystroke.key;
        bool shift = e.keystroke.modifiers.shift;
        (void)weak.update(a, [&](CmdkDialog& d, ui::Context<CmdkDialog>& dcx) {
            if (key == "enter") {
                // Plain Enter is left to travel on, since the search field's submit handler does
                // the primary confirm. Only Shift+Enter, the secondary action, is handled here.
                if (!shift)
                    return;
                d.confirm(true, w, dcx);
                w.stop_propagation();
                return;
            }
            bool next;
            // Shift turns Down and Tab backwards, while Up goes back with or without it. Other
            // keys return before propagation is stopped, so typing still reaches the field.
            if (key == "down" || key == "tab")
                next = !shift;
            else if (key == "up")
                next = false;
            else
                return;
            if (next)
                d.select_next();
            else
                d.select_prev();
            if (d.selected)
                d.list_state.scroll_to_reveal_item(*d.selected);
            d.notify_highlight(w, a);
            w.stop_propagation();
            dcx.notify();
        });
    };
    // 560 px wide where the window has room; the panel gives way to a narrower one, and so does the palette.
    ui::Div root = ui::div()
                       .id("cmdk")
                       .key_context("Cmdk")
                       .capture_key_down(std::move(key_listener))
                       .flex()
                       .flex_col()
                       .w(ui::px(560))
                       .max_w(ui::full())
                       .min_h(ui::px(0));
    if (input)
        (void)std::move(root).child(ui::div().flex_shrink_0().child(ui::view_element(ui::AnyView(*input))));
    (void)std::move(root).child(std::move(container));
    if (footer)
        (void)std::move(root).child(ui::div().flex_shrink_0().child((*footer)(window, app)));
    return root;
}

// ---- global ------------------------------------------------------------------------------------------------------

void open_cmdk(ui::App& app, CmdkPage options)
{
    // Mutable so that the page can be moved out of the capture; the step therefore runs with its
    // page only once.
    with_global_cmdk(app, [options = std::move(options)](Cmdk& c, ui::Window& w, ui::Context<Cmdk>& cx) mutable {
        c.open(std::move(options), w, cx);
    });
}

void toggle_cmdk_deferred(ui::App& app)
{
    with_global_cmdk(app, [](Cmdk& c, ui::Window& w, ui::Context<Cmdk>& cx) { c.toggle(w, cx); });
}

void install_cmdk(ui::App& app, ui::Entity<Cmdk> cmdk)
{
    // A repeated install replaces the palette but keeps the first listener. That is enough,
    // because the listener looks the global up on each toggle and so finds the new one.
    app.set_global(CmdkGlobal { std::move(cmdk) });
    if (app.has_global<CmdkListenerInstalled>())
        return;
    app.set_global(CmdkListenerInstalled {});
    register_toggle_cmdk_listener(app, [](ui::App& a) { toggle_cmdk_deferred(a); });
}

} // namespace vh::primitives
