// TestApp: an App on the test dispatcher (virtual time, deterministic order) with a recording fake platform, plus
// the simulation and introspection helpers the UI tests of every library use.
#pragma once

#include "ui/app.h"

#include <memory>

namespace vh::ui::test {

class FakePlatform;

class TestApp {
public:
    explicit TestApp(uint64_t seed = 0);
    ~TestApp();

    App& app() { return *m_app; }
    App* operator->() { return m_app.get(); }
    TestDispatcher& dispatcher() { return *m_dispatcher; }
    FakePlatform& platform();

    // Runs every ready job and effect; timers in the future stay pending.
    void run_until_parked();
    void advance_clock(Duration by);

private:
    TestDispatcher* m_dispatcher;
    std::unique_ptr<App> m_app;
};

} // namespace vh::ui::test
