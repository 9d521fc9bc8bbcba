// How the workspace creates its dialogs on demand: the pending-input cell a view fills before it opens a dialog
// (its content builder takes or copies that input into a fresh content entity), the panel width of a dialog, and
// the row builder of the card-grid lists.
#pragma once

#include "base/check.h"
#include "primitives/dialog/dialog_handle.h"
#include "primitives/dialog/dialog_overlay.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::app {

// A single-threaded shared cell holding the next dialog's input; the view and its content builder share it.
template<typename T>
using PendingCell = std::shared_ptr<std::optional<T>>;

template<typename T>
PendingCell<T> pending_cell()
{
    return std::make_shared<std::optional<T>>();
}
// Moves the input out, leaving the cell empty: each request is used by one opening only.
template<typename T>
std::optional<T> take_pending(const PendingCell<T>& cell)
{
    return std::exchange(*cell, std::nullopt);
}

// The panel's look from `previous` (when set), then its fixed width.
primitives::StyleHook panel_width_style(float width_px, primitives::StyleHook previous = {});

// The dialogs' panel widths (px).
namespace panel_width {
inline constexpr float host = 375, collection = 375, install_key = 420, identity = 375, key = 440,
                       local_keys_import = 520, install_on_hosts = 440, snippet = 640, known_hosts_import = 520,
                       unlock_account = 400, host_key_prompt = 440, companion_prompt = 500, permissions = 440,
                       pin_unlock = 420, password_reset = 420, confirmation = 375, conflict = 760;
}

// --- card-grid list rows --------------------------------------------------------------------------------------
// One entry of a page's row plan: a heading, or a half-open range of the first or second collection.
struct VaultListRow {
    enum class Kind : uint8_t { Heading, FirstSectionCards, SecondSectionCards };
    Kind kind { Kind::Heading };
    std::string_view heading;
    size_t start { 0 };
    size_t end { 0 };
    bool operator==(const VaultListRow&) const = default;
};

// The page's card width decides its columns: width / 320 px, kept within 1..6.
uint16_t card_grid_columns(float width_px);
// A card's width in a list `list_width_px` wide: the width less the 8 px gaps, shared by the columns; 320 px while
// the list is no wider than its gaps (not laid out yet).
float card_grid_card_width(float list_width_px, uint16_t columns);

using CardRenderer = std::function<ui::AnyElement(size_t position, ui::Window&, ui::App&)>;
struct ListRowContext {
    std::vector<VaultListRow> plan;
    size_t first_count { 0 };
    size_t second_count { 0 };
    uint16_t columns { 1 };
    CardRenderer first_card;
    CardRenderer second_card;
};
// The row at `index`: a heading label (0.5 rem above and below), or a grid (gap 0.5 rem, bottom padding 0.5 rem) of
// the range's cards.
// An index or range outside the plan is a programming error.
ui::AnyElement build_list_row(const ListRowContext& context, size_t index, ui::Window& window, ui::App& app);

} // namespace vh::app
