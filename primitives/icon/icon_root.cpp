/*
 * Keeps the icon root behind a reader-writer lock and joins it with icon names. `icon_path` takes
 * the root as an argument and touches no shared state.
 */
#include "primitives/icon/icon_root.h"

#include <mutex>
#include <shared_mutex>

namespace vh::primitives {

namespace {

// Read from any thread, written once at start-up.
struct Root {
    std::shared_mutex lock;
    std::string value { "icons" };
};

// Built on first use, which C++ makes thread-safe, so static initialisers elsewhere may call it
// too.
Root& root()
{
    static Root r;
    return r;
}

std::string_view trim_slashes(std::string_view s)
{
    while (!s.empty() && s.front() == '/')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == '/')
        s.remove_suffix(1);
    return s;
}

} // namespace

void set_icon_root(std::string value)
{
    std::unique_lock guard(root().lock);
    root().value = std::move(value);
}

std::string icon_root()
{
    // The return value is copied while the lock is held, so a later `set_icon_root` cannot change
    // it.
    std::shared_lock guard(root().lock);
    return root().value;
}

std::string icon_path(std::string_view root_text, std::string_view name_text)
{
    std::string_view r = trim_slashes(root_text);
    std::string name(trim_slashes(name_text));
    if (!name.ends_with(".svg"))
        name += ".svg";
    if (r.empty())
        return name;
    return std::string(r) + "/" + name;
}

} // namespace vh::primitives
