#include "app/ssh/entries.h"

#include "base/log.h"
#include "base/utf8.h"
#include "vornhale_core/ssh/sftp_dispatcher.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>
#include <utf8proc.h>

namespace vh::app {

namespace {

constexpr const char* log_target = "vornhale::sftp";
constexpr char32_t replacement = 0xFFFD;

// Decodes one strict UTF-8 sequence at `pos`; none for a malformed, overlong or surrogate sequence (one byte is
// then consumed).
std::optional<char32_t> decode_one(std::string_view text, size_t& pos)
{
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (length == 0 || (lead >= 0xF5) || pos + length > text.size()) {
        ++pos;
        return std::nullopt;
    }
    char32_t c = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        uint8_t next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3F);
    }
    bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        ++pos;
        return std::nullopt;
    }
    pos += length;
    return c;
}

bool is_control(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// Components of a POSIX path: "/" first for an absolute path, then the names; empty names and "." are skipped.
struct Component {
    std::string_view text;
    size_t end = 0; // offset in the path just past the component
};

std::vector<Component> components(std::string_view path)
{
    std::vector<Component> parts;
    size_t pos = 0;
    if (!path.empty() && path[0] == '/') {
        parts.push_back({ path.substr(0, 1), 1 });
        pos = 1;
    }
    while (pos < path.size()) {
        size_t slash = path.find('/', pos);
        size_t end = slash == std::string_view::npos ? path.size() : slash;
        auto part = path.substr(pos, end - pos);
        if (!part.empty() && !(part == "." && !parts.empty()))
            parts.push_back({ part, end });
        pos = end + 1;
    }
    return parts;
}

bool components_start_with(const std::vector<Component>& whole, const std::vector<Component>& lead)
{
    if (lead.size() > whole.size())
        return false;
    for (size_t i = 0; i < lead.size(); ++i)
        if (whole[i].text != lead[i].text)
            return false;
    return true;
}

} // namespace

std::string display_name(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    size_t pos = 0;
    while (pos < raw.size()) {
        auto c = decode_one(raw, pos);
        append_utf8(out, c && !is_control(*c) ? *c : replacement);
    }
    return out;
}

std::string lower_case(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t start = pos;
        auto c = decode_one(text, pos);
        if (!c) {
            out.append(text.substr(start, pos - start));
            continue;
        }
        append_utf8(out, char32_t(utf8proc_tolower(utf8proc_int32_t(*c))));
    }
    return out;
}

std::string size_text(bool is_folder, std::optional<uint64_t> size)
{
    if (is_folder)
        return "--";
    uint64_t bytes = size.value_or(0);
    if (bytes < 1000)
        return fmt::format("{} B", bytes);
    static constexpr const char* units[] = { "KB", "MB", "GB", "TB" };
    double value = double(bytes) / 1000.0;
    size_t unit = 0;
    while (value >= 1000.0 && unit < 3) {
        value /= 1000.0;
        ++unit;
    }
    if (value < 10.0)
        return fmt::format("{:.2f} {}", value, units[unit]);
    if (value < 100.0)
        return fmt::format("{:.1f} {}", value, units[unit]);
    return fmt::format("{:.0f} {}", std::round(value), units[unit]);
}

std::string modified_text(std::optional<uint64_t> seconds)
{
    if (!seconds || *seconds > uint64_t(std::numeric_limits<time_t>::max()))
        return {};
    time_t t = time_t(*seconds);
    std::tm local {};
    if (!::localtime_r(&t, &local))
        return {};
    int hour = local.tm_hour % 12;
    return fmt::format("{}/{}/{:02}, {}:{:02} {}", local.tm_mon + 1, local.tm_mday, local.tm_year % 100,
                       hour == 0 ? 12 : hour, local.tm_min, local.tm_hour >= 12 ? "PM" : "AM");
}

SftpEntry make_entry(std::string_view raw_name, std::string path, bool is_folder, std::optional<uint64_t> size,
                     std::optional<uint64_t> modified)
{
    SftpEntry entry;
    entry.name = display_name(raw_name);
    entry.name_key = lower_case(entry.name);
    entry.path = std::move(path);
    entry.is_folder = is_folder;
    entry.size = is_folder ? std::nullopt : size;
    entry.modified = modified;
    entry.size_text = size_text(is_folder, entry.size);
    entry.modified_text = modified_text(modified);
    return entry;
}

std::vector<SftpEntry> entries_from_listing(std::vector<core::SftpEntry> listing, std::string_view folder)
{
    std::vector<SftpEntry> entries;
    entries.reserve(listing.size());
    size_t left_out = 0;
    for (auto& listed : listing) {
        if (!core::is_safe_remote_name(listed.name)) {
            ++left_out;
            continue;
        }
        auto entry = make_entry(listed.name, join_path(folder, listed.name), listed.is_dir, listed.size,
                                listed.modified);
        entry.mode = listed.permissions;
        entry.owner_id = listed.uid;
        entry.group_id = listed.gid;
        entry.owner_name = std::move(listed.owner);
        entry.group_name = std::move(listed.group);
        entries.push_back(std::move(entry));
    }
    if (left_out > 0)
        log::warn(log_target, "left out {} listed names that cannot name an entry of the folder", left_out);
    return entries;
}

std::string path_to_forward_slashes(std::string_view path) { return std::string(path); }

std::string join_path(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    if (folder.ends_with('/'))
        return std::string(folder) + std::string(name);
    return std::string(folder) + "/" + std::string(name);
}

std::optional<std::string> final_name(std::string_view path)
{
    auto parts = components(path);
    if (parts.empty() || parts.back().text == "/" || parts.back().text == "..")
        return std::nullopt;
    if (parts.back().text == ".")
        return std::nullopt;
    return std::string(parts.back().text);
}

std::string with_final_name(std::string_view path, std::string_view name)
{
    auto parts = components(path);
    if (parts.empty() || parts.back().text == "/")
        return join_path(path, name);
    size_t start = parts.back().end - parts.back().text.size();
    return std::string(path.substr(0, start)) + std::string(name);
}

bool same_path(std::string_view a, std::string_view b)
{
    auto pa = components(a);
    auto pb = components(b);
    return pa.size() == pb.size() && components_start_with(pa, pb);
}

bool is_same_or_inside(std::string_view path, std::string_view folder)
{
    return components_start_with(components(path), components(folder));
}

std::string remap_path_after_rename(std::string_view key, std::string_view from, std::string_view to)
{
    auto key_parts = components(key);
    auto from_parts = components(from);
    if (!components_start_with(key_parts, from_parts))
        return std::string(key);
    if (key_parts.size() == from_parts.size())
        return std::string(to);
    std::string_view rest = from_parts.empty() ? key : key.substr(key_parts[from_parts.size() - 1].end);
    while (rest.starts_with('/'))
        rest.remove_prefix(1);
    while (rest.ends_with('/'))
        rest.remove_suffix(1);
    return join_path(to, rest);
}

std::vector<std::pair<std::string, std::string>> path_breadcrumbs(std::string_view path)
{
    std::vector<std::pair<std::string, std::string>> crumbs;
    std::string running;
    for (const auto& part : components(path)) {
        if (part.text == "/") {
            running = "/";
            continue;
        }
        running = join_path(running, part.text);
        auto label = display_name(part.text);
        if (!label.empty())
            crumbs.emplace_back(std::move(label), running);
    }
    if (crumbs.empty())
        crumbs.emplace_back(display_name(path), std::string(path));
    return crumbs;
}

std::string local_home_dir_or_drive_root()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && *found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string unique_new_name(std::string_view base, const std::vector<std::string>& taken)
{
    auto is_taken = [&](std::string_view name) { return std::find(taken.begin(), taken.end(), name) != taken.end(); };
    if (!is_taken(base))
        return std::string(base);
    for (size_t n = 2;; ++n) {
        auto name = fmt::format("{} {}", base, n);
        if (!is_taken(name))
            return name;
    }
}

CheckedName check_new_name(std::string_view typed, std::string_view old_name)
{
    std::string name(trim_unicode(typed));
    if (name.empty() || name == old_name)
        return { NameVerdict::Unchanged, std::move(name) };
    if (name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        return { NameVerdict::Invalid, std::move(name) };
    return { NameVerdict::Ok, std::move(name) };
}

} // namespace vh::app
