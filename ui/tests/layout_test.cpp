/*
 * Feeds small JSON trees to test::layout_json and checks what comes back in three ways: exact
 * bounds for boxes picked by id, error text for malformed descriptions, and equal bounds for two
 * spellings of the same style. The bounds live in two constant tables of one type, walked by two
 * loops of the same shape that lay out each tree, index the result by id and compare only the
 * listed boxes. The other two tests keep their tables local. Nothing mutable is shared, so the
 * tests can run in any order or alone.
 */
#include "ui/test/layout_json.h"

#include <gtest/gtest.h>

#include <map>

using namespace vh::ui;

namespace {

// Expected bounds of one box. The position is measured from the root's corner, not from the
// parent: in case I, "inner" is at 426, 4 because its parent is at 422, 0 and has 4 of padding.
// The size takes in padding and border.
struct Expect {
    std::string id;
    float x, y, w, h;
};

// One tree and the boxes to check in it. The two pointers refer to string literals, so they stay
// valid for the whole run. A new entry needs an id on each node it wants checked, since boxes are
// found by id alone.
struct Case {
    const char* name;
    const char* tree;
    // May list fewer boxes than the tree holds; those left out are not checked. "E: lines stretch
    // into a min-height" leaves out "a", for instance, because "b" and "c" already show where both
    // lines start.
    std::vector<Expect> expected;
};

// Bounds here can be worked out by hand. Grid: 320 less two gaps of 10 leaves 300, so columns are
// 100 wide; the first row is as tall as "b", 30, so "d" starts at 30 + 10 = 40 and the root is 60
// high. Clamped growth: 300 shared by two would give 150 each, but "a" stops at 50 and "b" takes
// the other 250. Padding in rem: 1rem is 16, plus 2 of border, puts "a" at 18, and 50% is taken of
// 400 - 36 = 364, giving 182.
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

// Trees where the engine once disagreed with CSS, one per class of fault; the expected bounds are a browser's.
const std::vector<Case> css_cases = {
    { "A: a set width is a flex base size, not a minimum",
      R"({"id":"root","style":{"display":"flex","width":400,"height":50},"children":[
          {"id":"a","style":{"width":300}},{"id":"b","style":{"width":200,"flex_shrink":3}},
          {"id":"c","style":{"width":100,"flex_shrink":0}}]})",
      { { "a", 0, 0, 233, 50 }, { "b", 233, 0, 67, 50 }, { "c", 300, 0, 100, 50 } } },
    { "B: the automatic minimum holds while growing",
      R"({"id":"root","style":{"display":"flex","width":300,"height":50},"children":[
          {"id":"a","style":{"flex":"1","display":"flex"},"children":[{"id":"a1","style":{"width":200,"height":20,"flex_shrink":0}}]},
          {"id":"b","style":{"flex":"1"}}]})",
      { { "a", 0, 0, 200, 50 }, { "b", 200, 0, 100, 50 } } },
    { "C: free space is shared from the flex base size, not the min-width",
      R"({"id":"root","style":{"display":"flex","width":300,"height":50},"children":[
          {"id":"a","style":{"flex_grow":1,"min_width":100}},{"id":"b","style":{"flex_grow":1}}]})",
      { { "a", 0, 0, 150, 50 }, { "b", 150, 0, 150, 50 } } },
    { "D: a flex container's content width adds contributions, not bases",
      R"({"id":"root","style":{"display":"flex","width":800,"height":50},"children":[
          {"id":"box","style":{"display":"flex","gap":10},"children":[
            {"id":"a","style":{"flex_basis":200,"min_width":60}},{"id":"b","style":{"flex_basis":200,"min_width":60}}]}]})",
      { { "box", 0, 0, 130, 50 }, { "a", 0, 0, 60, 50 }, { "b", 70, 0, 60, 50 } } },
    { "E: a wrapping container with one line is multi-line",
      R"({"id":"root","style":{"display":"flex","width":400,"height":150,"flex_wrap":"wrap","align_content":"flex-start"},"children":[
          {"id":"a","style":{"width":100,"height":40}},{"id":"b","style":{"width":100}}]})",
      { { "a", 0, 0, 100, 40 }, { "b", 100, 0, 100, 40 } } },
    { "E: lines stretch into a min-height",
      R"({"id":"root","style":{"display":"flex","width":250,"min_height":200,"flex_wrap":"wrap"},"children":[
          {"id":"a","style":{"width":100,"height":30}},{"id":"b","style":{"width":100,"height":30}},
          {"id":"c","style":{"width":100,"height":30}}]})",
      { { "root", 0, 0, 250, 200 }, { "b", 100, 0, 100, 30 }, { "c", 0, 100, 100, 30 } } },
    { "F: row-reverse puts margin-left on the main-end side",
      R"({"id":"root","style":{"display":"flex","width":500,"height":40,"flex_direction":"row-reverse"},"children":[
          {"id":"a","style":{"width":60,"margin_left":30}},{"id":"b","style":{"width":60,"height":20}}]})",
      { { "a", 440, 0, 60, 40 }, { "b", 350, 0, 60, 20 } } },
    { "F: column-reverse puts margin-top on the main-end side",
      R"({"id":"root","style":{"display":"flex","width":100,"height":300,"flex_direction":"column-reverse"},"children":[
          {"id":"a","style":{"height":60,"margin_top":30}},{"id":"b","style":{"width":60,"height":20}}]})",
      { { "a", 0, 240, 100, 60 }, { "b", 0, 190, 60, 20 } } },
    { "G: padding wider than the width pushes the next item",
      R"({"id":"root","style":{"display":"flex","width":400,"height":60},"children":[
          {"id":"a","style":{"width":20,"padding":15}},{"id":"b","style":{"width":50,"height":20}}]})",
      { { "a", 0, 0, 30, 60 }, { "b", 30, 0, 50, 20 } } },
    { "H: a centred column item takes its content width",
      R"({"id":"root","style":{"display":"flex","flex_direction":"column","width":200,"align_items":"center"},"children":[
          {"id":"a","style":{"height":40}},{"id":"b","style":{"width":50,"height":20}}]})",
      { { "a", 100, 0, 0, 40 }, { "b", 75, 40, 50, 20 } } },
    { "I: an absolute box with an auto width shrinks to fit",
      R"({"id":"root","style":{"width":500,"height":200},"children":[
          {"id":"abs","style":{"position":"absolute","right":10,"padding":4},"children":[
            {"id":"inner","style":{"width":60,"height":20}}]}]})",
      { { "abs", 422, 0, 68, 28 }, { "inner", 426, 4, 60, 20 } } },
    { "J: shrinking is weighted by the inner flex base size",
      R"({"id":"root","style":{"display":"flex","width":300,"height":30},"children":[
          {"id":"a","style":{"width":200}},{"id":"b","style":{"width":200,"padding_left":100}}]})",
      { { "a", 0, 0, 133, 30 }, { "b", 133, 0, 167, 30 } } },
    { "K: an auto-height column is as tall as its content",
      R"({"id":"root","style":{"display":"flex","flex_direction":"column","flex_wrap":"wrap","gap":10},"children":[
          {"id":"i0","style":{"width":50,"height":100}},{"id":"i1","style":{"width":50,"height":100}},
          {"id":"i2","style":{"width":50,"height":100}},{"id":"i3","style":{"width":50,"height":100}},
          {"id":"i4","style":{"width":50,"height":100}},{"id":"i5","style":{"width":50,"height":100}},
          {"id":"i6","style":{"width":50,"height":100}},{"id":"i7","style":{"width":50,"height":100}},
          {"id":"i8","style":{"width":50,"height":100}}]})",
      { { "root", 0, 0, 1000, 980 }, { "i8", 0, 880, 50, 100 } } },
    { "L: a column item's height is measured at its fitted width",
      R"({"id":"root","style":{"display":"flex","flex_direction":"column","width":300},"children":[
          {"id":"w","style":{"display":"flex","flex_wrap":"wrap","align_self":"flex-end","max_width":150,"gap":3},"children":[
            {"id":"w1","style":{"width":62,"height":30}},{"id":"w2","style":{"width":62,"height":30}},
            {"id":"w3","style":{"width":62,"height":40}}]}]})",
      { { "w", 150, 0, 150, 73 }, { "w3", 150, 33, 62, 40 } } },
    { "wrap-reverse stacks stretched lines from the bottom",
      R"({"id":"root","style":{"display":"flex","width":250,"height":200,"flex_wrap":"wrap-reverse","align_items":"flex-start"},"children":[
          {"id":"a","style":{"width":100,"height":30}},{"id":"b","style":{"width":100,"height":50}},
          {"id":"c","style":{"width":100,"height":20}}]})",
      { { "a", 0, 170, 100, 30 }, { "b", 100, 150, 100, 50 }, { "c", 0, 65, 100, 20 } } },
    { "order places items before document order",
      R"({"id":"root","style":{"display":"flex","width":300,"height":30},"children":[
          {"id":"a","style":{"width":50,"order":2}},{"id":"b","style":{"width":50}},{"id":"c","style":{"width":50,"order":-1}}]})",
      { { "c", 0, 0, 50, 30 }, { "b", 50, 0, 50, 30 }, { "a", 100, 0, 50, 30 } } },
    { "flex shorthands: auto, initial, grow shrink basis, a number, none",
      R"({"id":"root","style":{"display":"flex","width":600,"height":30},"children":[
          {"id":"a","style":{"flex":"auto","width":50}},{"id":"b","style":{"flex":"initial","width":50}},
          {"id":"c","style":{"flex":"1 1 200px"}},{"id":"d","style":{"flex":"2"}},{"id":"e","style":{"flex":"none","width":40}}]})",
      { { "a", 0, 0, 115, 30 }, { "b", 115, 0, 50, 30 }, { "c", 165, 0, 265, 30 }, { "d", 430, 0, 130, 30 },
        { "e", 560, 0, 40, 30 } } },
    { "a column item flexed from a percentage basis gives its children no height to take percentages of",
      R"({"id":"root","style":{"display":"flex","flex_direction":"column","width":300},"children":[
          {"id":"a","style":{"flex":"2","height":20,"display":"flex","align_items":"flex-start"},"children":[
            {"id":"a1","style":{"width":50,"height":30}},{"id":"a2","style":{"width":50,"height":"50%"}}]}]})",
      { { "a", 0, 0, 300, 30 }, { "a2", 50, 0, 50, 0 } } },
    { "a row item sized by its content gives its children no height to take percentages of",
      R"({"id":"root","style":{"display":"flex","width":300,"align_items":"flex-start"},"children":[
          {"id":"a","style":{"display":"flex","flex_direction":"column","flex_wrap":"wrap","width":100},"children":[
            {"id":"a1","style":{"width":40,"height":30}},{"id":"a2","style":{"flex_basis":"50%","width":40,"height":20}}]}]})",
      { { "a", 0, 0, 100, 30 }, { "a2", 0, 30, 40, 0 } } },
    { "a wrapping row's max-content width counts an item that cannot shrink at its flex basis",
      R"({"id":"root","style":{"display":"flex","flex_direction":"column","width":600},"children":[
          {"id":"a","style":{"margin":"0px auto","display":"flex","flex_wrap":"wrap"},"children":[
            {"id":"a1","style":{"flex":"0 0 80px","width":50,"height":30}}]}]})",
      { { "a", 260, 0, 80, 30 }, { "a1", 260, 0, 80, 30 } } },
    { "a content-sized row's min-content width counts an item that cannot shrink at its definite flex basis",
      R"({"id":"root","style":{"display":"flex","width":60,"height":20},"children":[
          {"id":"a","style":{"display":"flex"},"children":[
            {"id":"a1","style":{"flex_shrink":0,"flex_basis":"50px","width":"100%","height":10}},
            {"id":"a2","style":{"width":40,"height":10}}]}]})",
      { { "a", 0, 0, 90, 20 }, { "a2", 50, 0, 40, 10 } } },
    { "a wrapping row's max-content width caps an item that cannot grow at its basis; a percentage basis acts as auto",
      R"({"id":"root","style":{"display":"flex","flex_direction":"column","width":600},"children":[
          {"id":"a","style":{"margin":"0px auto","display":"flex","flex_wrap":"wrap"},"children":[
            {"id":"a1","style":{"flex":"0 1 50px","display":"flex"},"children":[{"id":"a1a","style":{"width":80,"height":10}}]},
            {"id":"a2","style":{"flex_grow":0,"flex_basis":"25%","width":120,"height":10}},
            {"id":"a3","style":{"flex":"0 1 50px","min_width":0,"display":"flex"},"children":[
              {"id":"a3a","style":{"width":80,"height":10}}]}]}]})",
      { { "a", 175, 0, 250, 10 }, { "a1", 175, 0, 80, 10 }, { "a3", 318, 0, 50, 10 } } },
    { "a wrapping column stretched to a row's height breaks its columns there",
      R"({"id":"root","style":{"display":"flex","width":600,"height":30},"children":[
          {"id":"a","style":{"display":"flex","flex_direction":"column","flex_wrap":"wrap"},"children":[
            {"id":"a1","style":{"width":50,"height":20}},{"id":"a2","style":{"width":50,"height":20}},
            {"id":"a3","style":{"width":50,"height":20}}]}]})",
      { { "a", 0, 0, 150, 30 }, { "a3", 100, 0, 50, 20 } } },
    { "a wrapping column item breaks its columns at its flexed height",
      R"({"id":"root","style":{"display":"flex","flex_direction":"column","width":300,"align_items":"flex-start"},"children":[
          {"id":"a","style":{"display":"flex","flex_direction":"column","flex_wrap":"wrap","flex":"0 0 50px","min_height":0},"children":[
            {"id":"a1","style":{"width":40,"height":30}},{"id":"a2","style":{"width":40,"height":30}},
            {"id":"a3","style":{"width":40,"height":30}}]}]})",
      { { "a", 0, 0, 120, 50 }, { "a3", 80, 0, 40, 30 } } },
    { "a wrapping column's content width breaks lines at items' automatic minimums and in order",
      R"({"id":"root","style":{"display":"flex","width":600,"align_items":"flex-start"},"children":[
          {"id":"a","style":{"display":"flex","flex_direction":"column","flex_wrap":"wrap","height":80},"children":[
            {"id":"a1","style":{"width":40,"height":60}},
            {"id":"a2","style":{"flex":"1 1 0px","width":50},"children":[{"id":"a2a","style":{"height":30}}]}]},
          {"id":"b","style":{"display":"flex","flex_direction":"column","flex_wrap":"wrap","height":50},"children":[
            {"id":"b1","style":{"width":30,"height":30}},{"id":"b2","style":{"width":60,"height":20}},
            {"id":"b3","style":{"order":-1,"width":10,"height":20}}]}]})",
      { { "a", 0, 0, 90, 80 }, { "a2", 40, 0, 50, 80 }, { "b", 90, 0, 90, 50 }, { "b2", 120, 0, 60, 20 } } },
    { "a wrapping column sized by its content still breaks its lines at its own height",
      R"({"id":"root","style":{"display":"flex","flex_direction":"column","width":300},"children":[
          {"id":"a","style":{"flex":"2","height":10,"display":"flex","flex_direction":"column","flex_wrap":"wrap"},"children":[
            {"id":"a1","style":{"width":50,"height":30}},{"id":"a2","style":{"width":50,"height":40}}]}]})",
      { { "a", 0, 0, 300, 40 }, { "a2", 150, 0, 50, 40 } } },
    { "a wrapping row's cap at the basis stops at the item's min-content width, whatever its min width",
      R"({"id":"root","style":{"display":"flex","width":600,"align_items":"flex-start"},"children":[
          {"id":"a","style":{"display":"flex","flex_wrap":"wrap"},"children":[
            {"id":"a1","style":{"flex":"0 0 80px","min_width":0},"children":[{"id":"a1a","style":{"min_width":150,"height":20}}]},
            {"id":"a2","style":{"flex_grow":0,"flex_shrink":3,"flex_basis":"0px","width":10,"height":10}}]},
          {"id":"b","style":{"width":10,"height":10}}]})",
      { { "a", 0, 0, 150, 20 }, { "a1", 0, 0, 80, 20 }, { "b", 150, 0, 10, 10 } } },
    { "an absolute box without insets sits where justify-content and align-self put a lone flex item",
      R"({"id":"root","style":{"width":700},"children":[
          {"id":"s1","style":{"display":"flex","justify_content":"center","align_items":"center","width":300,"height":100,"padding":10,"border":2},"children":[
            {"id":"a1","style":{"position":"absolute","width":40,"height":20}}]},
          {"id":"s2","style":{"display":"flex","flex_direction":"row-reverse","align_items":"flex-end","width":300,"height":100},"children":[
            {"id":"a2","style":{"position":"absolute","padding":4,"margin":5},"children":[{"id":"a2i","style":{"width":60,"height":20}}]}]},
          {"id":"s3","style":{"display":"flex","flex_direction":"column","justify_content":"flex-end","align_items":"center","width":300,"height":100},"children":[
            {"id":"a3","style":{"position":"absolute","top":5,"width":50,"height":10}}]}]})",
      { { "a1", 130, 40, 40, 20 }, { "a2", 227, 167, 68, 28 }, { "a3", 125, 205, 50, 10 } } },
    { "baseline alignment uses text's first baseline, also through the flex and block boxes holding it",
      R"({"id":"root","style":{"display":"flex","align_items":"baseline","width":400},"children":[
          {"id":"t","text":"hi"},
          {"id":"box","style":{"width":30,"height":30}},
          {"id":"wrap","style":{"padding":"7px 0px 0px 0px","display":"flex"},"children":[{"id":"t2","text":"yo"}]},
          {"id":"blk","style":{"padding":3},"children":[{"id":"b1","style":{"height":5}},{"id":"t3","text":"ab"}]}]})",
      { { "root", 0, 0, 400, 37 }, { "t", 0, 14, 19, 20 }, { "box", 19, 0, 30, 30 }, { "wrap", 49, 7, 19, 27 },
        { "blk", 68, 6, 26, 31 } } },
    { "block margins collapse between siblings, with negatives, and through parents' edges",
      R"({"id":"root","style":{"width":300},"children":[
          {"id":"a","style":{"width":100,"height":20,"margin_bottom":20}},{"id":"b","style":{"width":100,"height":20,"margin_top":10}},
          {"id":"c","style":{"width":100,"height":20,"margin_top":-5,"margin_bottom":-8}},
          {"id":"d","style":{"width":100,"height":20,"margin_top":-3}},
          {"id":"p","style":{"margin_top":10,"margin_bottom":4},"children":[{"id":"q","style":{"margin_top":25},"children":[
            {"id":"q1","style":{"width":80,"height":20,"margin_top":15}},
            {"id":"q2","style":{"width":80,"height":20,"margin_bottom":30}}]}]},
          {"id":"y","style":{"width":50,"height":10,"margin_top":8}}]})",
      { { "b", 0, 40, 100, 20 }, { "c", 0, 55, 100, 20 }, { "d", 0, 67, 100, 20 }, { "p", 0, 112, 300, 40 },
        { "q1", 0, 112, 80, 20 }, { "y", 0, 182, 50, 10 }, { "root", 0, 0, 300, 192 } } },
    { "a flex item keeps its children's margins inside",
      R"({"id":"root","style":{"display":"flex","width":400,"align_items":"flex-start"},"children":[
          {"id":"item","style":{"margin_top":10},"children":[
            {"id":"i1","style":{"width":50,"height":20,"margin_top":20,"margin_bottom":20}},
            {"id":"i2","style":{"width":50,"height":20,"margin_top":30}}]}]})",
      { { "item", 0, 10, 50, 90 }, { "i1", 0, 30, 50, 20 }, { "i2", 0, 80, 50, 20 } } },
};

} // namespace

// Walks css_cases. Shrinking in case A: the bases add up to 600 in a 400 row, so 200 must go. "c"
// cannot shrink; "a" weighs 300 x 1 and "b" 200 x 3, 900 together. "a" loses 200 x 300 / 900 =
// 66.7 and ends at 233.3, "b" loses 133.3 and ends at 66.7. In case J the weight leaves padding
// out: "a" weighs 200 and "b" only 100, so of the 100 to lose "a" gives up 66.7 and "b" 33.3.
TEST(Layout, FollowsCssTable)
{
    for (const auto& c : css_cases) {
        // Puts the case name into every failure reported inside this loop body; the comparisons
        // below print only numbers, which would not tell one tree from another.
        SCOPED_TRACE(c.name);
        // The viewport matters for roots without a width: in case K the root is 1000 wide because
        // of it. Its height does not cap that root, which is expected to be 980 high, nine items
        // of 100 and eight gaps of 10, in a viewport of 800.
        auto nodes = test::layout_json(c.tree, { 1000, 800 });
        // Must come before the result is dereferenced. A failed ASSERT returns from the test
        // function, so the cases after this one are not run, whereas a failed EXPECT further down
        // lets the loop go on.
        ASSERT_TRUE(nodes.has_value()) << nodes.error().to_string();
        // Rebuilt for each case, because ids such as "a" and "root" recur from tree to tree and an
        // old entry could stand in for a box that is absent. Within one tree ids must differ, or
        // the later node replaces the earlier.
        std::map<std::string, Bounds> by_id;
        for (auto& n : *nodes)
            by_id[n.id] = n.bounds;
        // Collapsing block margins, traced: "b" starts at 20 + max(20, 10) = 40 and ends at 60;
        // the -5 pulls "c" up to 55, ending at 75; of -8 and -3 the more negative counts, so "d"
        // is at 67 and ends at 87. The top margins 10, 25 and 15 of "p", "q" and "q1" merge into
        // 25, which puts both "p" and "q1" at 112. At the other end 30, 4 and 8 merge into 30, so
        // "y" is at 152 + 30 = 182.
        for (const auto& e : c.expected) {
            SCOPED_TRACE(e.id);
            // Checked before the lookup because operator[] would quietly add an empty entry for an
            // id that is absent, and the comparisons would then report wrong numbers instead of a
            // missing box.
            ASSERT_TRUE(by_id.count(e.id));
            Bounds b = by_id[e.id];
            // There is no tolerance, so the table holds the whole pixels the engine must report,
            // obtained by rounding edges rather than sizes. In case A, "b" runs from 233.3 to 300,
            // which gives 233 and a width of 67. In the case with the 25% basis, "a3" starts at
            // 175 + 80 + 62.5 = 317.5 and is expected at 318, still 50 wide. A new entry with
            // fractional results needs the same rounding.
            EXPECT_EQ(b.origin.x, e.x);
            EXPECT_EQ(b.origin.y, e.y);
            EXPECT_EQ(b.size.width, e.w);
            EXPECT_EQ(b.size.height, e.h);
        }
    }
}

// Walks the cases table with the same steps as the test above. Keeping the two apart means that an
// ASSERT which stops one table early still leaves the other to run.
TEST(Layout, BoundsByIdTable)
{
    // Some entries come in pairs that differ in one property, so they should be changed together.
    // With "flex":"1" and a minimum of 240, a 1000 row gives 500 each, while a 400 row would give
    // 200 each, so both stay at 240 and overflow to 480. The nowrap text likewise keeps its 106 in
    // a 100 row until min_width is 0, and then it is cut to 100. The wrapping row places 100 + 10
    // + 100 = 210 within 250; a third item would need 320, so it starts a new line at 20 + 10 =
    // 30.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto nodes = test::layout_json(c.tree, { 1000, 800 });
        ASSERT_TRUE(nodes.has_value()) << nodes.error().to_string();
        std::map<std::string, Bounds> by_id;
        for (auto& n : *nodes)
            by_id[n.id] = n.bounds;
        for (const auto& e : c.expected) {
            SCOPED_TRACE(e.id);
            // Matters most for "display none takes no space", where "a" is expected at 0 0 0 0: a
            // node missing from the list must not pass for a hidden one, so hidden nodes have to
            // be reported too.
            ASSERT_TRUE(by_id.count(e.id));
            Bounds b = by_id[e.id];
            EXPECT_EQ(b.origin.x, e.x);
            EXPECT_EQ(b.origin.y, e.y);
            EXPECT_EQ(b.size.width, e.w);
            EXPECT_EQ(b.size.height, e.h);
        }
    }
}

// Each tree here has to be refused as a whole, with an error instead of bounds. Matching part of
// the text leaves the rest of the wording free to change, while the key, and for most values the
// offending value as well, must stay in it.
TEST(Layout, BadDescriptionsAreErrorsNamingTheKey)
{
    struct Bad {
        const char* tree;
        // Searched for as a plain substring, case and spacing included, so "\"order\": 1.5" needs
        // the colon and one space just as written here.
        const char* message_part; // the error names the key and the value
    };
    // The entries mark where reading is strict. A known key with an unknown word fails, as does an
    // unknown key in a style or on a node. "flex" refuses a fourth part, a basis placed between
    // the two numbers, and a negative factor; "margin" refuses a fifth length. "order" must be a
    // whole number, and "grid_columns" must be a number, not the string "3", although lengths may
    // be written either way, as 300 or "300px". The last entry puts the bad value in a child, so
    // the error must name node "b" and not its parent "a".
    const Bad bad[] = {
        { "{", "not valid JSON" },
        { R"({"style":{"width":"12furlongs"}})", "\"width\": \"12furlongs\"" },
        { R"({"style":{"colour":"red"}})", "\"colour\"" },
        { R"({"style":{"flex_wrap":"wrapp"}})", "\"flex_wrap\": \"wrapp\"" },
        { R"({"style":{"flex":"fast"}})", "\"flex\": \"fast\"" },
        { R"({"style":{"flex":"1 2 3 4"}})", "\"flex\"" },
        { R"({"style":{"flex":"1 200px 1"}})", "\"flex\"" },
        { R"({"style":{"flex":"-1"}})", "\"flex\"" },
        { R"({"style":{"flex_grow":"lots"}})", "\"flex_grow\": \"lots\"" },
        { R"({"style":{"flex_shrink":-1}})", "\"flex_shrink\": -1" },
        { R"({"style":{"align_items":"middle"}})", "\"align_items\": \"middle\"" },
        { R"({"style":{"justify_content":7}})", "\"justify_content\": 7" },
        { R"({"style":{"border":"thick"}})", "\"border\": \"thick\"" },
        { R"({"style":{"grid_columns":"3"}})", "\"grid_columns\"" },
        { R"({"style":{"order":1.5}})", "\"order\": 1.5" },
        { R"({"style":{"margin":"1px 2px 3px 4px 5px"}})", "\"margin\"" },
        { R"({"style":[1]})", "\"style\" must be an object" },
        { R"({"id":7})", "\"id\" must be a string" },
        { R"({"children":{}})", "\"children\" must be an array" },
        { R"({"text":5})", "\"text\" must be a string" },
        { R"({"kids":[]})", "unknown node key \"kids\"" },
        { R"({"id":"a","children":[{"id":"b","style":{"height":"tall"}}]})", "node \"b\"" },
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.tree);
        // The viewport is only there to fill the parameter; no bounds are read in this test.
        auto r = test::layout_json(b.tree, { 100, 100 });
        // An ASSERT, because error() may be read only when there is no value. If a bad tree is
        // accepted, the test stops here and the entries after it are not tried.
        ASSERT_FALSE(r.has_value());
        // The whole message is printed on a mismatch, since the comparison with npos alone would
        // show only two positions.
        EXPECT_NE(r.error().to_string().find(b.message_part), std::string::npos) << r.error().to_string();
    }
}

// Both sides are laid out by the engine and compared with each other, so no pixel numbers are kept
// here. The test settles how a value is read; where boxes then land is left to the tables above.
TEST(Layout, CssValuesReadAsCssReadsThem)
{
    // Each style on an item of a 600 px row, beside nothing: the same tree written with longhands must agree.
    struct Same {
        // Both fields are the inside of a JSON object without its braces, because they are pasted
        // into the style of "x". They can hold several keys separated by commas, but no leading or
        // trailing comma.
        const char* shorthand;
        const char* longhands;
    };
    // The extra widths make the readings tell apart. At 700, "initial" shrinks: 700 + 100 is 200
    // too much for the row, and "x" gives up 7/8 of that, ending at 525, while under "none" it
    // stays at 700. "flex":2 leaves the basis at 0%, so "x" takes the 500 that "y" does not use. A
    // lone "300px" is a basis with both factors at 1. Three margin values are top, sides and
    // bottom, so left copies right's 2. Where flex_basis is left out, as for "none", it has to
    // default to auto.
    const Same same[] = {
        { R"("flex":"auto","width":50)", R"("flex_grow":1,"flex_shrink":1,"flex_basis":"auto","width":50)" },
        { R"("flex":"initial","width":700)", R"("flex_grow":0,"flex_shrink":1,"flex_basis":"auto","width":700)" },
        { R"("flex":"none","width":700)", R"("flex_grow":0,"flex_shrink":0,"width":700)" },
        { R"("flex":"1 1 200px","max_width":100)", R"("flex_grow":1,"flex_shrink":1,"flex_basis":"200px","max_width":100)" },
        { R"("flex":2)", R"("flex_grow":2,"flex_shrink":1,"flex_basis":"0%")" },
        { R"("flex":"3 0")", R"("flex_grow":3,"flex_shrink":0,"flex_basis":"0%")" },
        { R"("flex":"300px","width":50)", R"("flex_grow":1,"flex_shrink":1,"flex_basis":"300px","width":50)" },
        { R"("flex":"0 0 120px")", R"("flex_grow":0,"flex_shrink":0,"flex_basis":120)" },
        { R"("margin":"1px 2px 3px","height":10)", R"("margin_top":1,"margin_right":2,"margin_bottom":3,"margin_left":2,"height":10)" },
        { R"("padding":"4px 8px","border":"1px 2px","width":30)", R"("padding_top":4,"padding_bottom":4,"padding_left":8,"padding_right":8,"border_top":1,"border_bottom":1,"border_left":2,"border_right":2,"width":30)" },
    };
    auto bounds = [](const std::string& style) {
        // The item under test is "x", in a row 600 wide and 40 high. "y" is 100 wide and can
        // shrink but not grow, so it takes part in the sharing of space: a wrong shrink factor or
        // basis on "x" changes the width "x" ends up with. The style text goes in unescaped and
        // must be valid JSON.
        std::string tree = R"({"style":{"display":"flex","width":600,"height":40},"children":[{"id":"x","style":{)" + style
            + R"(}},{"id":"y","style":{"width":100}}]})";
        auto r = test::layout_json(tree, { 1000, 800 });
        // An EXPECT, because ASSERT macros return without a value and so do not compile in a
        // lambda that returns Bounds. The ternary keeps error() from being read when the layout
        // succeeded.
        EXPECT_TRUE(r.has_value()) << style << ": " << (r ? "" : r.error().to_string());
        // "x" is taken by position, so this relies on the list starting with the root at 0 and its
        // first child at 1; a node put before "x" in the tree would shift it. On an error empty
        // bounds are returned. Two failing spellings would then compare equal, but the EXPECT
        // above has already failed the test.
        return r ? (*r)[1].bounds : Bounds {};
    };
    for (const auto& s : same) {
        SCOPED_TRACE(s.shorthand);
        // Compares position and size in one go and without tolerance; since both trees differ only
        // in spelling, even a fraction of a pixel means that they were read differently.
        EXPECT_EQ(bounds(s.shorthand), bounds(s.longhands));
    }
    // wrap-reverse, align-content stretch and baseline alignment read as themselves.
    EXPECT_TRUE(test::layout_json(R"({"style":{"display":"flex","flex_wrap":"wrap-reverse","align_content":"stretch","align_items":"baseline"}})",
                                  { 100, 100 })
                    .has_value());
}
