// Regular expressions of the highlighter's #match? predicates and indentation's line patterns: PCRE2 with UTF and
// UCP, so \s, \w, \d and \b know Unicode, and with match limits so one long line cannot stall typing.
#pragma once

#include "base/result.h"

#include <memory>
#include <string_view>

namespace vh::app {

class Regex {
public:
    static Result<Regex> compile(std::string_view pattern);

    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    ~Regex();

    // A match anywhere in the text. A text that is not valid UTF-8, or a search that hits the limits, does not match.
    bool search(std::string_view text) const;

private:
    struct Compiled;
    explicit Regex(std::unique_ptr<Compiled> compiled);
    std::unique_ptr<Compiled> m_compiled;
};

} // namespace vh::app
