#include "ui/platform.h"

#include "ui/app.h"

namespace vh::ui {

namespace {

struct PromptAwaiter {
    App* app;
    PathPromptOptions options;
    // Shared with the platform's callback, which may answer after this task is gone.
    std::shared_ptr<std::optional<PathPromptResult>> answer { std::make_shared<std::optional<PathPromptResult>>() };

    bool await_ready() { return false; }
    template<typename P>
    void await_suspend(std::coroutine_handle<P> h)
    {
        if (detail::cancel_if_dropped(h))
            return;
        app->platform().prompt_for_paths(std::move(options), [answer = answer, link = app->link(),
                                                              waker = detail::make_waker(h)](PathPromptResult r) mutable {
            *answer = std::move(r);
            // The answer may come from inside the prompt call itself: resume on the next loop turn, never inline.
            if (auto l = link.lock(); l && l->app)
                l->app->dispatcher().dispatch_foreground(std::move(waker));
        });
    }
    PathPromptResult await_resume() { return std::move(**answer); }
};

Task<PathPromptResult> run_prompt(App* app, PathPromptOptions options)
{
    PromptAwaiter awaiter { app, std::move(options) };
    PathPromptResult result = co_await awaiter;
    co_return result;
}

} // namespace

Task<PathPromptResult> prompt_for_paths(App& app, PathPromptOptions options)
{
    Task<PathPromptResult> task = run_prompt(&app, std::move(options));
    task.start_on(app.dispatcher());
    return task;
}

} // namespace vh::ui
