/*
 * Defines Interactivity's defaulted constructor, moves and destructor in one place; the moves are
 * noexcept.
 */
#include "ui/interactivity.h"

namespace vh::ui {

Interactivity::Interactivity() = default;
Interactivity::Interactivity(Interactivity&&) noexcept = default;
Interactivity& Interactivity::operator=(Interactivity&&) noexcept = default;
Interactivity::~Interactivity() = default;

} // namespace vh::ui
