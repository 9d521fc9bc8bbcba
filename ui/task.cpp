/*
 * Resumes coroutines only while their frame is alive, and keeps the set of ownerless ones so that
 * shutdown can destroy them.
 */
#include "ui/task.h"

#include <unordered_set>
#include <vector>

namespace vh::ui::detail {

namespace {
std::unordered_set<PromiseBase*>& detached_set()
{
    static std::unordered_set<PromiseBase*> set;
    return set;
}
} // namespace

void register_detached(PromiseBase* promise) { detached_set().insert(promise); }
void unregister_detached(PromiseBase* promise) { detached_set().erase(promise); }

void destroy_detached_tasks()
{
    // Starts from begin() each time, since destroying a frame runs destructors that may change the
    // set.
    while (!detached_set().empty()) {
        PromiseBase* p = *detached_set().begin();
        detached_set().erase(detached_set().begin());
        p->self.destroy();
    }
}

void resume_guarded(const std::weak_ptr<int>& alive, PromiseBase* leaf, std::coroutine_handle<> handle)
{
    if (alive.expired())
        return;
    PromiseBase* root = leaf->root();
    // Taken before resuming: the root may free itself on finishing, and must not be touched then.
    std::weak_ptr<int> root_alive = root->alive;
    ++root->running;
    handle.resume();
    if (root_alive.expired())
        return;
    --root->running;
    if (root->dropped && root->running == 0 && !root->finished) {
        unregister_detached(root);
        root->self.destroy();
    }
}

} // namespace vh::ui::detail
