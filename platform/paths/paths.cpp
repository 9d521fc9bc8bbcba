/*
 * Works out the user's home, data and log folders from environment variables, with the passwd
 * entry as the last resort for home, and creates folders that only their owner can enter. The
 * lookups build on one another, logs on data and data on home, and hand errors upwards. They only
 * compute paths; creation is a separate call.
 */
#include "platform/paths/paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vh::platform {
namespace {

// The result points into the environment, so callers copy it into a path at once. An empty value
// counts as unset.
const char* env_path(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v == '/' ? v : nullptr; // XDG: relative values are invalid and ignored
}

} // namespace

Result<std::filesystem::path> home_dir()
{
    if (auto home = env_path("HOME"))
        return std::filesystem::path(home);
    if (auto* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return std::filesystem::path(pw->pw_dir);
    return fail("could not determine the home directory", ErrorKind::NotFound);
}

Result<std::filesystem::path> data_dir()
{
    // The override is the data folder itself; no program subfolders are added.
    if (auto dir = env_path("VORNHALE_DATA_DIR"))
        return std::filesystem::path(dir);
    std::filesystem::path base;
    if (auto xdg = env_path("XDG_DATA_HOME")) {
        base = xdg;
    } else {
        // Asked only without an XDG folder, so a missing home is no error when XDG_DATA_HOME is
        // set.
        auto home = home_dir();
        if (!home)
            return std::move(home).error();
        base = *home / ".local" / "share";
    }
    return base / "quillmoor" / "vornhale" / "data";
}

Result<std::filesystem::path> logs_dir()
{
    auto dir = data_dir();
    if (!dir)
        return std::move(dir).error();
    return *dir / "logs";
}

Result<void> create_private_dir(const std::filesystem::path& dir)
{
    std::filesystem::path partial;
    // For "/a/b" this tries "/", "/a" and "/a/b". An existing entry is accepted whatever it is;
    // the check below finds a plain file at the end of the path.
    for (const auto& part : dir) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return errno_error("create directory " + partial.string(), errno);
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
        return errno_error("stat " + dir.string(), errno);
    if (!S_ISDIR(st.st_mode))
        return fail(dir.string() + " is not a directory", ErrorKind::Io);
    // A folder made by an older version or another tool may be open to others; it must not stay so.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), st.st_mode & 0700) != 0)
        return errno_error("make " + dir.string() + " private", errno);
    return ok();
}

} // namespace vh::platform
