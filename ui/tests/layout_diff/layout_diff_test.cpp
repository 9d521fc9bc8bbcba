// Lays out every tree of cases.jsonl (written by generate.py) and compares each box's edges with the rects headless
// Chromium gave for the same tree, within a pixel. Trees named in known_differences.txt are ones the engine still
// lays out differently; they must keep differing (a fixed one has to leave the list) and every other tree must match.
#include "ui/test/layout_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace vh::ui;

namespace {

std::string cases_path()
{
    // VH_SOURCE_DIR lets the test run from any directory; without it the path is relative to the
    // working directory, which must then be the source root.
    const char* root = std::getenv("VH_SOURCE_DIR");
    return std::string(root ? root : ".") + "/ui/tests/layout_diff/cases.jsonl";
}

std::set<std::string> known_differences()
{
    const char* root = std::getenv("VH_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/ui/tests/layout_diff/known_differences.txt");
    std::set<std::string> names;
    std::string line;
    // A file that cannot be opened yields an empty set, so every tree that differs then fails.
    // Names are whole lines, so a trailing space makes a different name.
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            names.insert(line);
    return names;
}

std::string rect_text(float x, float y, float w, float h)
{
    std::ostringstream out;
    out << x << ' ' << y << ' ' << w << ' ' << h;
    return out.str();
}

} // namespace

TEST(LayoutDiff, EveryTreeMatchesTheBrowserWithinAPixel)
{
    std::ifstream in(cases_path());
    ASSERT_TRUE(in) << "cannot open " << cases_path();
    std::set<std::string> known_names = known_differences();
    std::string line;
    int cases = 0, failed = 0;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        ++cases;
        // With exceptions turned off, bad JSON comes back as a discarded value, and the ASSERT
        // below then ends the whole test at that line.
        auto c = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(c.is_discarded()) << "line " << cases << " is not JSON";
        std::string name = c["name"].get<std::string>();
        Size viewport { c["viewport"][0].get<float>(), c["viewport"][1].get<float>() };
        auto nodes = test::layout_json(c["tree"].dump(), viewport);
        // A tree that gives an error counts as failed even when its name is on the known list,
        // because that list is consulted only further down.
        if (!nodes) {
            ADD_FAILURE() << name << ": " << nodes.error().to_string();
            ++failed;
            continue;
        }
        std::map<std::string, Bounds> ours;
        for (auto& n : *nodes)
            ours[n.id] = n.bounds;
        std::string diffs;
        // Only ids the browser gave are looked up, so extra boxes from the engine have no effect.
        for (auto& [id, r] : c["expected"].items()) {
            float x = r[0].get<float>(), y = r[1].get<float>(), w = r[2].get<float>(), h = r[3].get<float>();
            auto it = ours.find(id);
            if (it == ours.end()) {
                diffs += "  " + id + ": missing\n";
                continue;
            }
            const Bounds& b = it->second;
            // Edges are compared rather than sizes: a box 1 too far right and also 1 too wide has
            // its right edge 2 off and counts as different.
            bool close = std::abs(b.left() - x) <= 1 && std::abs(b.top() - y) <= 1
                && std::abs(b.right() - (x + w)) <= 1 && std::abs(b.bottom() - (y + h)) <= 1;
            if (!close)
                diffs += "  " + id + ": engine " + rect_text(b.left(), b.top(), b.size.width, b.size.height)
                    + ", browser " + rect_text(x, y, w, h) + "\n";
        }
        bool known = known_names.count(name) > 0;
        if (!diffs.empty() && !known) {
            ++failed;
            ADD_FAILURE() << name << " (x y width height):\n" << diffs << "  tree: " << c["tree"].dump();
        } else if (known) {
            if (!diffs.empty())
                std::cout << "known difference, " << name << " (x y width height):\n" << diffs;
            else {
                ++failed;
                ADD_FAILURE() << name << " now matches the browser: remove it from known_differences.txt";
            }
        }
    }
    // Without this, an empty cases file would pass with 0 failures.
    EXPECT_GT(cases, 0);
    EXPECT_EQ(failed, 0) << failed << " of " << cases << " trees differ";
}
