#include "terminal_ui/completion/local_commands.h"

#include "terminal_ui/completion/child_process.h"
#include "terminal_ui/text/text_utils.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace vh::term_ui {

namespace {

struct CommandCache {
    std::mutex lock;
    std::unordered_map<std::string, std::vector<std::string>> lists;
};

CommandCache& command_cache()
{
    static CommandCache cache;
    return cache;
}

std::vector<std::string> scan_search_path(const std::string& path_value)
{
    std::vector<std::string> names;
    for (const auto& dir : search_path_folders(path_value)) {
        std::error_code ec;
        std::filesystem::directory_iterator it(dir, ec);
        if (ec)
            continue;
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            std::string name = it->path().filename().string();
            if (is_valid_utf8(name))
                names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace

std::vector<std::string> local_command_list(const std::string& path_value)
{
    if (trim(path_value).empty())
        return {};
    auto& cache = command_cache();
    {
        std::lock_guard guard(cache.lock);
        auto hit = cache.lists.find(path_value);
        if (hit != cache.lists.end())
            return hit->second;
    }
    // Scanned without the lock so other terminals' requests are not held up; a racing scan gives the same list.
    auto list = scan_search_path(path_value);
    std::lock_guard guard(cache.lock);
    cache.lists[path_value] = list;
    return list;
}

AutocompleteContext local_completion_context(const std::optional<std::filesystem::path>& start_directory,
                                             const std::map<std::string, std::string>& env)
{
    auto path = env.find("PATH");
    AutocompleteContext context;
    context.kind = CompletionBackendKind::Local;
    if (start_directory)
        context.current_working_directory = to_utf8(chars_vec(start_directory->string()));
    context.current_process = shell_from_env(env);
    // All of it: specs and generators read what they need, and the sidecar (a child of this program) has the
    // program's own environment anyway.
    context.environment_variables = env;
    context.generators_supported = true;
    context.available_commands = local_command_list(path != env.end() ? path->second : std::string());
    return context;
}

} // namespace vh::term_ui
