#include "terminal_ui/links/links.h"

#include "terminal_ui/text/text_utils.h"

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace vh::term_ui {

namespace {

// Period and colon are left out because find_terminal_links trims them by rules of their own.
constexpr std::u32string_view trim_set = U"!\"'(),;<>?[]`{}";

bool in_trim_set(char32_t c) { return trim_set.find(c) != std::u32string_view::npos; }

// Folds only text, so prefix must already be lower case; an upper-case letter in it would never
// match.
bool starts_with_ci(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + 32);
        if (a != prefix[i])
            return false;
    }
    return true;
}

bool all_digits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The order of the tests matters: all_digits rules out empty text, on which std::stoul throws, and
// the length test keeps the number small enough to convert.
bool valid_port(std::string_view port) { return all_digits(port) && port.size() <= 5 && std::stoul(std::string(port)) <= 65535; }

struct PathLinkCache {
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>, std::less<>> entries;
    // Holds each key of entries once; both change together under mutex, so the front is the oldest
    // insertion.
    std::deque<std::string> order; // first in, first out
};

PathLinkCache& path_link_cache()
{
    static PathLinkCache cache;
    return cache;
}

std::optional<std::string> resolve_uncached(std::string_view stripped,
                                            std::optional<std::string_view> working_directory)
{
    std::filesystem::path path { std::string(stripped) };
    // An empty working directory counts as none. A relative one leaves the joined path relative,
    // and the next check drops it.
    if (!path.is_absolute() && working_directory && !working_directory->empty())
        path = std::filesystem::path(std::string(*working_directory)) / path;
    if (!path.is_absolute())
        return std::nullopt;
    std::error_code ec;
    // canonical fails for a path that does not exist, so it doubles as the existence test. It also
    // resolves symbolic links and "..", which gives two spellings of one file the same URL.
    auto canonical = std::filesystem::canonical(path, ec);
    if (ec)
        return std::nullopt;
    // Path characters are not percent-encoded, as the opener and the user read them.
    return "file://" + canonical.string();
}

} // namespace

std::string strip_line_column_suffix(std::string_view text)
{
    // Two rounds at most, for line and column: "a:1:2:3" loses ":3" and ":2" and stops at "a:1".
    // Text such as ":5" shrinks to nothing, so callers check for an empty result.
    std::string_view t = text;
    for (int step = 0; step < 2; ++step) {
        auto colon = t.rfind(':');
        if (colon == std::string_view::npos || !all_digits(t.substr(colon + 1)))
            break;
        t = t.substr(0, colon);
    }
    return std::string(t);
}

bool is_bare_web_address(std::string_view text)
{
    auto slash = text.find('/');
    std::string_view authority = text.substr(0, slash);
    std::string_view host = authority;
    std::optional<std::string_view> port;
    if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    bool has_letter = false;
    for (char c : host)
        has_letter |= is_ascii_letter(c);
    if (!has_letter)
        return false;
    // Without a slash only a valid port marks an address: "a.bc" could as well be a file name and
    // is refused, while "a.bc:8080" goes on.
    if (slash == std::string_view::npos && !(port && valid_port(*port)))
        return false;
    if (host.size() == 9 && starts_with_ci(host, "localhost"))
        return true;
    if (host.find('.') == std::string_view::npos)
        return false;
    size_t start = 0;
    // The <= gives a host that ends in a period one more round with an empty label, so "a.bc./x"
    // is refused.
    while (start <= host.size()) {
        size_t end = host.find('.', start);
        if (end == std::string_view::npos)
            end = host.size();
        std::string_view label = host.substr(start, end - start);
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '-')
                return false;
        start = end + 1;
    }
    if (port && !valid_port(*port))
        return false;
    return true;
}

std::optional<std::string> resolve_path_link(std::string_view candidate,
                                             std::optional<std::string_view> working_directory)
{
    std::string stripped = strip_line_column_suffix(candidate);
    if (stripped.empty())
        return std::nullopt;
    // The NUL keeps directory and candidate apart. Joined directly, "/a" with "./b" and "/a." with
    // "/b" would share the key "/a./b".
    std::string key = working_directory && !working_directory->empty()
        ? std::string(*working_directory) + '\0' + stripped
        : stripped;
    auto& cache = path_link_cache();
    {
        std::lock_guard lock(cache.mutex);
        // A stored nullopt is a hit too, so a missing path costs no second look at the disk, and a
        // file created later stays unseen until its key is evicted.
        if (auto it = cache.entries.find(key); it != cache.entries.end())
            return it->second;
    }
    // File-system work runs outside the cache lock; a concurrent resolve of the same key just stores again.
    auto result = resolve_uncached(stripped, working_directory);
    std::lock_guard lock(cache.mutex);
    auto [it, inserted] = cache.entries.insert_or_assign(key, result);
    // Only a new key joins the queue. If a concurrent call stored it first, queuing it again would
    // leave two places in order for one entry. Hits do not move a key, so the 129th distinct key
    // drops the one stored first.
    if (inserted) {
        cache.order.push_back(key);
        while (cache.order.size() > PATH_LINK_CACHE_LIMIT) {
            cache.entries.erase(cache.order.front());
            cache.order.pop_front();
        }
    }
    return result;
}

std::optional<TerminalLink> find_terminal_links(const std::vector<char32_t>& row, size_t column,
                                                std::optional<std::string_view> working_directory)
{
    if (column >= row.size() || is_white_space(row[column]))
        return std::nullopt;
    size_t word_start = column;
    while (word_start > 0 && !is_white_space(row[word_start - 1]))
        --word_start;
    size_t word_end = column; // inclusive
    while (word_end + 1 < row.size() && !is_white_space(row[word_end + 1]))
        ++word_end;

    size_t start = word_start;
    while (start <= word_end && in_trim_set(row[start]))
        ++start;
    if (start > word_end)
        return std::nullopt;
    size_t end = word_end;
    // A single final period goes but a run of them stays: "end." becomes "end", while "x..." is
    // kept because another period precedes the last.
    while (end > start) {
        char32_t c = row[end];
        if (in_trim_set(c) || (c == U'.' && row[end - 1] != U'.'))
            --end;
        else
            break;
    }
    if (in_trim_set(row[end]))
        return std::nullopt;

    std::string text = to_utf8(std::vector<char32_t>(row.begin() + start, row.begin() + end + 1));
    while (!text.empty() && text.back() == ':')
        text.pop_back();
    if (text.empty())
        return std::nullopt;
    auto link = [&](std::string target) { return TerminalLink { std::move(target), start, end }; };

    if (starts_with_ci(text, "http://") || starts_with_ci(text, "https://"))
        return link(text);
    if (starts_with_ci(text, "www."))
        return link("https://" + text);
    if (starts_with_ci(text, "file://")) {
        std::string_view rest = std::string_view(text).substr(7);
        if (!rest.starts_with("/")) {
            auto slash = rest.find('/');
            // Besides an empty host only "localhost" is accepted. It has 9 characters, so the
            // slash must sit at index 9, which rules out longer names that begin the same way.
            if (slash == std::string_view::npos || slash != 9 || !starts_with_ci(rest, "localhost"))
                return std::nullopt;
            rest = rest.substr(slash);
        }
        auto target = resolve_path_link(rest, std::nullopt);
        if (!target)
            return std::nullopt;
        return link(*target);
    }

    std::string stripped = strip_line_column_suffix(text);
    if (!stripped.empty()
        && (stripped.starts_with("/") || stripped.starts_with("~/") || stripped.starts_with("./")
            || stripped.starts_with("../"))) {
        // Passes text, not stripped, because resolve_path_link strips for itself: "./a:1:2:3" must
        // end as "./a:1", and a second pass would cut it to "./a".
        auto target = resolve_path_link(text, working_directory);
        if (!target)
            return std::nullopt;
        return link(*target);
    }

    if (row[word_start] != U'.' && is_bare_web_address(text))
        return link("http://" + text);
    return std::nullopt;
}

std::optional<std::string> link_open_target(std::string_view target, bool remote_tab)
{
    for (char c : target)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ' ')
            return std::nullopt;
    if (starts_with_ci(target, "http://") || starts_with_ci(target, "https://")) {
        size_t scheme = target[4] == ':' ? 7 : 8;
        if (target.size() == scheme)
            return std::nullopt;
        return std::string(target);
    }
    if (!remote_tab && starts_with_ci(target, "file://")) {
        std::string_view path = target.substr(7);
        std::error_code ec;
        // The path is used as it stands, without percent-decoding, which matches how
        // resolve_uncached builds these URLs.
        if (!path.starts_with("/") || !std::filesystem::exists(std::filesystem::path(std::string(path)), ec))
            return std::nullopt;
        return std::string(target);
    }
    return std::nullopt;
}

} // namespace vh::term_ui
