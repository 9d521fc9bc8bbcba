// What a headless window's platform side was asked to do, for tests outside ui/ that cannot see its private type:
// interactive moves and resizes the desktop would have started.
#pragma once

namespace vh::ui {
class Window;
}

namespace vh::ui::test {

int window_moves_started(Window& window);
int window_resizes_started(Window& window);

} // namespace vh::ui::test
