#include "ui/test/test_app.h"

#include "ui/test/fake_platform.h"

namespace vh::ui::test {

TestApp::TestApp(uint64_t seed)
{
    auto dispatcher = std::make_unique<TestDispatcher>(seed);
    m_dispatcher = dispatcher.get();
    m_app = std::make_unique<App>(std::move(dispatcher));
    m_app->set_platform(std::make_unique<FakePlatform>());
}

TestApp::~TestApp() = default;

FakePlatform& TestApp::platform() { return static_cast<FakePlatform&>(m_app->platform()); }

void TestApp::run_until_parked()
{
    for (int round = 0; round < 1000; ++round) {
        m_app->flush_effects();
        m_dispatcher->run_until_parked();
        m_app->flush_effects();
        if (!m_dispatcher->has_pending_work())
            return;
    }
    fatal("run_until_parked: work keeps rescheduling itself");
}

void TestApp::advance_clock(Duration by)
{
    run_until_parked();
    m_dispatcher->advance_clock(by);
    run_until_parked();
}

} // namespace vh::ui::test
