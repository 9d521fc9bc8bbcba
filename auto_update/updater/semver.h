// Semantic versions (semver.org 2.0.0): parsing by the grammar, canonical text and precedence, and the updater's
// "is this release newer" rule, which also orders build metadata and compares build identifiers.
#pragma once

#include "base/result.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vh::update {

struct SemVer {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    static Result<SemVer> parse(std::string_view text);
    // major.minor.patch[-pre][+build]
    std::string to_string() const;
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// semver.org precedence: build metadata plays no part.
std::strong_ordering precedence(const SemVer& a, const SemVer& b);

// Precedence, then build metadata identifier by identifier; equal versions are newer only when both build
// identifiers are set and differ.
bool is_newer_release(const SemVer& current, std::string_view current_build_id, const SemVer& candidate,
                      std::string_view candidate_build_id);

} // namespace vh::update
