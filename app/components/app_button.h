// The application's look for the widget library's button (four variants with their hover, focus and disabled
// steps, colours read from the theme each time a step runs) and the pointer-cursor rule of clickable elements,
// which follows the live `usePointerCursor` setting.
#pragma once

#include "primitives/button/button.h"
#include "ui/style.h"

#include <cstdint>

namespace vh::app {

enum class ButtonVariant : uint8_t { Primary = 0, Ghost = 1, Outline = 2, Destructive = 3 };
// A byte of 4 or more is Destructive.
ButtonVariant button_variant_from_byte(uint8_t value);

// The base and hover refinements of a variant, with the theme's colours of this moment.
ui::StyleRefinement button_base_refinement(ButtonVariant variant, ui::App& app);
ui::StyleRefinement button_hover_refinement(ButtonVariant variant, ui::App& app);

// Fills the button's style hooks and its focus look: weight 500, a transparent 1 px border, centred flex content;
// focus: a 1 px accent border and a 2 px outline at alpha 0.2; disabled: opacity 0.8.
void apply_button_variant(primitives::Button& button, ButtonVariant variant, ui::App& app);
primitives::Button app_button(ui::Div content, ui::ElementId id, ButtonVariant variant, ui::App& app);
// The small text button of dialogs and panels: 0.875 rem text, 1.75 rem high, 0.625 rem at the sides, radius 8.
ui::Div small_button_look();

// The pointing hand while the live settings ask for it; otherwise the refinement as it was.
ui::StyleRefinement pointer_cursor_style(ui::StyleRefinement refinement, ui::App& app);
bool pointer_cursor_enabled(ui::App& app);
ui::Div with_pointer_cursor(ui::Div element, ui::App& app);

} // namespace vh::app
