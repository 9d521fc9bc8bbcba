// A log filter in the usual "target=level,target=level,level" syntax: the longest matching target prefix
// (on "::" boundaries) decides; a bare level is the default for every other target.
#pragma once

#include "base/log.h"
#include "base/result.h"

#include <optional>
#include <string>
#include <vector>

namespace vh::log {

class Filter {
public:
    // Everything at `level` and above.
    explicit Filter(Level level = Level::Warn) : m_default(level) {}

    static Result<Filter> parse(std::string_view spec);

    bool enabled(Level level, std::string_view target) const;

private:
    struct Directive {
        std::string target;
        std::optional<Level> level; // none = off
    };
    std::optional<Level> m_default; // none = off
    std::vector<Directive> m_directives;
};

std::optional<Level> parse_level(std::string_view text);

} // namespace vh::log
