/*
 * Reads the request counters of a window's headless platform side; for a window with another
 * platform side the reference cast throws std::bad_cast.
 */
#include "ui/test/platform_requests.h"

#include "ui/private/platform_window.h"
#include "ui/window.h"

namespace vh::ui::test {

namespace {
detail::HeadlessWindow& headless(Window& w) { return dynamic_cast<detail::HeadlessWindow&>(*w.platform_window()); }
} // namespace

int window_moves_started(Window& window) { return headless(window).moves; }
int window_resizes_started(Window& window) { return headless(window).resizes; }

} // namespace vh::ui::test
