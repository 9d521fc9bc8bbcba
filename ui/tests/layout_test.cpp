#include "ui/test/layout_json.h"

#include <gtest/gtest.h>

#include <map>

using namespace vh::ui;

namespace {

struct Expect {
    std::string id;
    float x, y, w, h;
};

struct Case {
    const char* name;
    const char* tree;
    std::vector<Expect> expected;
};

const std::vector<Case> cases = {
    { "flex-1 split with 240px minimums (room for both)",
      R"({"id":"root","style":{"display":"flex","width":"1000px","height":"100px"},"children":[
          {"id":"a","style":{"flex":"1","min_width":"240px"}},{"id":"b","style":{"flex":"1","min_width":"240px"}}]})",
      { { "a", 0, 0, 500, 100 }, { "b", 500, 0, 500, 100 } } },
    { "flex-1 split with 240px minimums (too narrow: minimums win)",
      R"({"id":"root","style":{"display":"flex","width":"400px","height":"100px"},"children":[
          {"id":"a","style":{"flex":"1","min_width":"240px"}},{"id":"b","style":{"flex":"1","min_width":"240px"}}]})",
      { { "a", 0, 0, 240, 100 }, { "b", 240, 0, 240, 100 } } },
    { "fixed sidebar and flexible body",
      R"({"id":"root","style":{"display":"flex","width":"800px","height":"600px"},"children":[
          {"id":"side","style":{"width":"240px","flex_shrink":0}},{"id":"body","style":{"flex":"1","min_width":"0px"}}]})",
      { { "side", 0, 0, 240, 600 }, { "body", 240, 0, 560, 600 } } },
    { "absolute insets, negative",
      R"({"id":"root","style":{"width":"400px","height":"300px"},"children":[
          {"id":"badge","style":{"position":"absolute","top":"-3px","right":"-3px","width":"10px","height":"10px"}},
          {"id":"fill","style":{"position":"absolute","top":"10px","left":"10px","right":"10px","bottom":"10px"}}]})",
      { { "badge", 393, -3, 10, 10 }, { "fill", 10, 10, 380, 280 } } },
    { "auto margin pushes to the end",
      R"({"id":"root","style":{"display":"flex","width":"400px","height":"50px"},"children":[
          {"id":"a","style":{"width":"100px"}},{"id":"b","style":{"width":"100px","margin_left":"auto"}}]})",
      { { "a", 0, 0, 100, 50 }, { "b", 300, 0, 100, 50 } } },
    { "auto margins centre both ways",
      R"({"id":"root","style":{"display":"flex","width":"400px","height":"200px"},"children":[
          {"id":"c","style":{"width":"100px","height":"50px","margin":"auto"}}]})",
      { { "c", 150, 75, 100, 50 } } },
    { "wrap with gaps",
      R"({"id":"root","style":{"display":"flex","flex_wrap":"wrap","width":"250px","gap":"10px","align_items":"start"},"children":[
          {"id":"a","style":{"width":"100px","height":"20px"}},{"id":"b","style":{"width":"100px","height":"20px"}},
          {"id":"c","style":{"width":"100px","height":"20px"}}]})",
      { { "root", 0, 0, 250, 50 }, { "a", 0, 0, 100, 20 }, { "b", 110, 0, 100, 20 }, { "c", 0, 30, 100, 20 } } },
    { "three-column grid",
      R"({"id":"root","style":{"display":"grid","grid_columns":3,"width":"320px","gap":"10px"},"children":[
          {"id":"a","style":{"height":"20px"}},{"id":"b","style":{"height":"30px"}},{"id":"c","style":{"height":"20px"}},
          {"id":"d","style":{"height":"20px"}}]})",
      { { "root", 0, 0, 320, 60 }, { "a", 0, 0, 100, 20 }, { "b", 110, 0, 100, 30 }, { "c", 220, 0, 100, 20 },
        { "d", 0, 40, 100, 20 } } },
    { "nowrap text keeps its width under the automatic minimum",
      R"({"id":"root","style":{"display":"flex","width":"100px"},"children":[
          {"id":"t","text":"hello world","style":{"white_space":"nowrap"}}]})",
      { { "t", 0, 0, 106, 20 } } },
    { "nowrap text truncates with min_width 0",
      R"({"id":"root","style":{"display":"flex","width":"100px"},"children":[
          {"id":"t","text":"hello world","style":{"white_space":"nowrap","min_width":"0px","overflow":"hidden"}}]})",
      { { "t", 0, 0, 100, 20 } } },
    { "text wraps at spaces in a fixed width",
      R"({"id":"root","style":{"width":"100px"},"children":[{"id":"t","text":"aaa bbb ccc"}]})",
      { { "t", 0, 0, 100, 40 } } },
    { "column: fixed header and flex-1 body",
      R"({"id":"root","style":{"display":"flex","flex_direction":"column","width":"300px","height":"800px"},"children":[
          {"id":"head","style":{"height":"40px"}},{"id":"body","style":{"flex":"1"}}]})",
      { { "head", 0, 0, 300, 40 }, { "body", 0, 40, 300, 760 } } },
    { "justify between, align centre",
      R"({"id":"root","style":{"display":"flex","width":"300px","height":"100px","justify_content":"space-between","align_items":"center"},"children":[
          {"id":"a","style":{"width":"50px","height":"20px"}},{"id":"b","style":{"width":"50px","height":"40px"}}]})",
      { { "a", 0, 40, 50, 20 }, { "b", 250, 30, 50, 40 } } },
    { "padding in rem, border, percentage width",
      R"({"id":"root","style":{"width":"400px","padding":"1rem","border":2},"children":[
          {"id":"a","style":{"width":"50%","height":"10px"}}]})",
      { { "root", 0, 0, 400, 46 }, { "a", 18, 18, 182, 10 } } },
    { "shrink by basis, max width clamps growth",
      R"({"id":"root","style":{"display":"flex","width":"300px","height":"10px"},"children":[
          {"id":"a","style":{"flex_grow":1,"max_width":"50px"}},{"id":"b","style":{"flex_grow":1}}]})",
      { { "a", 0, 0, 50, 10 }, { "b", 50, 0, 250, 10 } } },
    { "negative margin overlaps",
      R"({"id":"root","style":{"display":"flex","width":"300px","height":"10px"},"children":[
          {"id":"a","style":{"width":"100px"}},{"id":"b","style":{"width":"100px","margin_left":"-20px"}}]})",
      { { "a", 0, 0, 100, 10 }, { "b", 80, 0, 100, 10 } } },
    { "display none takes no space",
      R"({"id":"root","style":{"display":"flex","width":"300px","height":"10px"},"children":[
          {"id":"a","style":{"display":"none","width":"100px"}},{"id":"b","style":{"width":"100px"}}]})",
      { { "a", 0, 0, 0, 0 }, { "b", 0, 0, 100, 10 } } },
};

} // namespace

TEST(Layout, BoundsByIdTable)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto nodes = test::layout_json(c.tree, { 1000, 800 });
        ASSERT_TRUE(nodes.has_value()) << nodes.error().to_string();
        std::map<std::string, Bounds> by_id;
        for (auto& n : *nodes)
            by_id[n.id] = n.bounds;
        for (const auto& e : c.expected) {
            SCOPED_TRACE(e.id);
            ASSERT_TRUE(by_id.count(e.id));
            Bounds b = by_id[e.id];
            EXPECT_EQ(b.origin.x, e.x);
            EXPECT_EQ(b.origin.y, e.y);
            EXPECT_EQ(b.size.width, e.w);
            EXPECT_EQ(b.size.height, e.h);
        }
    }
}

TEST(Layout, BadDescriptionsAreErrors)
{
    EXPECT_FALSE(test::layout_json("{", { 100, 100 }).has_value());
    EXPECT_FALSE(test::layout_json(R"({"style":{"width":"12furlongs"}})", { 100, 100 }).has_value());
    EXPECT_FALSE(test::layout_json(R"({"style":{"colour":"red"}})", { 100, 100 }).has_value());
}
