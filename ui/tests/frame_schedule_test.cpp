// When windows draw: the frame pacer's decisions, and a real Qt window drawing an input's frame before its event loop
// would wait.
#include "ui/div.h"
#include "ui/private/app_state.h"
#include "ui/private/frame_pacer.h"
#include "ui/test/test_app.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <thread>

namespace frame_schedule_test {

using namespace vh::ui;
using detail::FramePacer;
using Ms = std::chrono::milliseconds;

TEST(FramePacer, QuietWindowsDrawAtOnceAndAStreamIsPaced)
{
    const FramePacer::Clock::time_point t0 {};
    struct Frame {
        int asked_ms, end_ms;
    };
    struct Case {
        const char* name;
        std::vector<Frame> drawn;
        int asked_at_ms;
        int wait_ms;
    };
    const std::vector<Case> cases {
        { "the first frame", {}, 0, 0 },
        { "an input's frame, then its echo's", { { 0, 1 } }, 1, 0 },
        { "a third in a row (a list shown for the echo)", { { 0, 1 }, { 1, 2 } }, 2, 0 },
        { "a fourth in a row waits a gap after the last", { { 0, 1 }, { 1, 2 }, { 2, 3 } }, 3, 5 },
        { "asked for part of the way into the gap", { { 0, 1 }, { 1, 2 }, { 2, 3 } }, 6, 2 },
        { "asked for a gap after the last frame: at once", { { 0, 1 }, { 1, 2 }, { 2, 3 } }, 8, 0 },
        { "a paced frame is still part of the stream", { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 9 } }, 9, 5 },
        { "a frame after a quiet gap opens a new burst", { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 20, 21 } }, 21, 0 },
        { "a slow frame still leaves the gap", { { 0, 1 }, { 1, 2 }, { 2, 40 } }, 40, 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer;
        for (const auto& f : c.drawn) {
            (void)pacer.ask(t0 + Ms(f.asked_ms));
            pacer.drawn(t0 + Ms(f.end_ms));
        }
        EXPECT_EQ(pacer.ask(t0 + Ms(c.asked_at_ms)), Ms(c.wait_ms));
    }
}

// A click changes what the window shows; the frame with the change is drawn while Qt handles the events already
// queued, not on a timer that fires after the loop has gone idle.
TEST(FrameSchedule, AnInputsFrameIsDrawnBeforeTheEventLoopWaits)
{
    struct Pad {
        int* presses;
        int* rendered;
        AnyElement render(Window&, Context<Pad>&)
        {
            *rendered = *presses;
            return div().size_full().child(div().id("pad").w(px(100)).h(px(40)).on_mouse_down(
                MouseButton::Left, [n = presses](const MouseDownEvent&, Window& w, App&) {
                    ++*n;
                    w.refresh();
                }));
        }
    };
    int presses = 0, rendered = -1;
    test::TestApp t;
    t->state().headless_windows = false;
    auto h = t.open_window<Pad>({ 300, 200 }, [&](Window&, App& app) {
        return app.new_entity<Pad>([&] { return Pad { &presses, &rendered }; });
    });
    Window& w = *h.window(t.app());
    ASSERT_EQ(rendered, 0);
    QWindow* qwindow = nullptr;
    for (QWindow* candidate : QGuiApplication::topLevelWindows())
        if (candidate->isVisible() || !qwindow)
            qwindow = candidate;
    ASSERT_NE(qwindow, nullptr);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // A user's click comes to a quiet window: what its opening or the last round queued is drawn, then a pause.
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(2 * FramePacer::gap);
            QCoreApplication::processEvents();
        }
        const uint64_t frames = w.frame_count();
        QPointF at(20, 20);
        QMouseEvent press(QEvent::MouseButtonPress, at, qwindow->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(qwindow, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, qwindow->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(qwindow, &release);
        ASSERT_EQ(presses, round);
        // One pass over what is pending, without waiting for anything new: what an idle loop does before it sleeps.
        QCoreApplication::processEvents();
        EXPECT_EQ(rendered, round) << "the click's frame waited for a timer";
        EXPECT_EQ(w.frame_count(), frames + 1) << "one frame for one click";
    }
    w.remove_window();
    t.run_until_parked();
}

} // namespace frame_schedule_test
