/*
 * Searches the settings catalogue for a typed query and reports which headings, rows, child rows
 * and extra results match on each page, plus the best page to show. The text is normalised first,
 * then each page is walked in item order while the latest heading is remembered, since row matches
 * are filed under it. Whether something matches depends on the whole query being a substring of
 * one text; the separate tokens only weigh the page's score.
 */
#include "app/settings/settings_search.h"

#include "ui/unicode.h"

namespace vh::app {

namespace {

// For example, "pin  lock" gives "pin" and "lock": the second space finds `current` empty and adds
// nothing.
std::vector<std::string> split_tokens(std::string_view query)
{
    std::vector<std::string> tokens;
    std::string current;
    for (char c : query) {
        // The query is already trimmed and lower-cased; runs of ASCII white space separate tokens, and any other
        // white space stays inside a token, as substring search would treat it anyway.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            if (!current.empty())
                tokens.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next token
            // is collected.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        tokens.push_back(std::move(current));
    return tokens;
}

struct Matcher {
    std::string query;
    std::vector<std::string> tokens;

    // Whether the query is in one of the texts; `found` counts the tokens contained in at least one of them.
    bool match(const std::vector<std::string>& lowered, size_t& found) const
    {
        bool hit = false;
        for (const auto& t : lowered)
            if (t.find(query) != std::string::npos)
                hit = true;
        // Reset on each call, so callers can share one counter. It is filled even without a hit:
        // the query "lock pin" against "pin lock" counts 2 tokens yet returns false.
        found = 0;
        for (const auto& token : tokens)
            for (const auto& t : lowered)
                if (t.find(token) != std::string::npos) {
                    ++found;
                    // A token counts once, however many of the texts contain it.
                    break;
                }
        return hit;
    }
};

std::vector<std::string> lowered(std::initializer_list<std::string_view> texts)
{
    std::vector<std::string> out;
    for (auto t : texts)
        out.push_back(ui::unicode::to_lower(t));
    return out;
}

} // namespace

// Extras alone are enough to make a page a match, even with no matching section.
bool PageMatch::has_matches() const
{
    if (!extras.empty())
        return true;
    for (const auto& [index, section] : sections)
        if (section.has_matches())
            return true;
    return false;
}

std::string settings_search_query(std::string_view text)
{
    std::string lower = ui::unicode::to_lower(text);
    size_t start = 0;
    size_t end = lower.size();
    auto space_at = [&](size_t i) { return ui::unicode::is_white_space(static_cast<unsigned char>(lower[i])); };
    while (start < end && space_at(start))
        ++start;
    while (end > start && space_at(end - 1))
        --end;
    return lower.substr(start, end - start);
}

// A blank query returns an empty result before any page is looked at. `best_page` is an index into
// `pages`, as are the keys of `result.pages`.
SettingsSearchResult search_settings(const std::vector<SettingsPage>& pages, std::string_view text, ui::App& app)
{
    SettingsSearchResult result;
    Matcher m { settings_search_query(text), {} };
    if (m.query.empty())
        return result;
    m.tokens = split_tokens(m.query);
    size_t best_score = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        const SettingsPage& page = pages[p];
        PageMatch match;
        std::string page_title = ui::unicode::to_lower(page.title);
        size_t score = 0;
        size_t found = 0;
        // The return value is ignored because a title adds score but is not a match by itself. It
        // is also among the texts of each heading and row, so a title hit selects them too:
        // "security" on a page of that title with one heading and two plain rows scores 10 + 5 + 2
        // * 3 = 21.
        m.match({ page_title }, found);
        score += 10 * found;
        std::optional<size_t> heading;
        std::string heading_text;
        for (size_t i = 0; i < page.items.size(); ++i) {
            const auto& item = page.items[i].item;
            if (const auto* h = std::get_if<SettingsHeader>(&item)) {
                heading = i;
                heading_text = ui::unicode::to_lower(h->title);
                if (m.match({ heading_text, page_title }, found)) {
                    match.sections[i].heading_matched = true;
                    score += 5 * found;
                }
            } else if (const auto* d = std::get_if<SettingDef>(&item)) {
                // `match` runs before `heading` is tested, and a row ahead of the page's first
                // heading is not recorded, having no section to go in.
                if (m.match(lowered({ page_title, heading_text, d->title, d->description }), found) && heading) {
                    match.sections[*heading].rows.insert(i);
                    score += 3 * found;
                }
            } else if (const auto* c = std::get_if<CustomSetting>(&item)) {
                std::vector<std::string> texts = lowered({ page_title, heading_text, c->id });
                for (const auto& k : c->keywords)
                    texts.push_back(ui::unicode::to_lower(k));
                if (m.match(texts, found) && heading) {
                    match.sections[*heading].rows.insert(i);
                    score += 3 * found;
                }
                // The row's own search runs whether or not the row matched, and its extras add
                // nothing to the score.
                if (c->search)
                    for (auto& extra : c->search(m.query, app))
                        match.extras.push_back(std::move(extra));
            } else if (const auto* w = std::get_if<SettingWithChildren>(&item)) {
                const SettingDef& d = w->setting;
                if (m.match(lowered({ page_title, heading_text, d.title, d.description }), found) && heading) {
                    match.sections[*heading].rows.insert(i);
                    score += 3 * found;
                }
                // Only the children of the branch now in effect are searched. Without a
                // `current_choice` that is branch 0, and an index past the end searches none.
                size_t branch = w->current_choice ? w->current_choice(app) : 0;
                if (branch < w->children.size()) {
                    const auto& children = w->children[branch];
                    for (size_t k = 0; k < children.size(); ++k) {
                        if (m.match(lowered({ page_title, heading_text, children[k].title, children[k].description }),
                                    found)
                            && heading) {
                            // A child is recorded under its parent's index even when the parent
                            // row itself did not match.
                            match.sections[*heading].children[i].insert(k);
                            score += 2 * found;
                        }
                    }
                }
            }
        }
        // Sections created for a heading that did not match and hold nothing are not matches.
        std::erase_if(match.sections, [](const auto& s) { return !s.second.has_matches(); });
        if (!match.has_matches())
            continue;
        // Ties go to the later page: scores of 13, 21 and 21 pick index 2. Starting from 0 with
        // `>=` also lets a page that has extras but no score become the best page.
        if (score >= best_score) {
            best_score = score;
            result.best_page = p;
        }
        result.pages.emplace(p, std::move(match));
    }
    return result;
}

} // namespace vh::app
