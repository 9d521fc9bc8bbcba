#!/usr/bin/env python3
"""Writes the layout differential test's cases: seeded random trees plus hand-picked ones, each in layout_dump's JSON,
with the rects headless Chromium gives for the same trees written as HTML with every property explicit.

    python3 ui/tests/layout_diff/generate.py            # regenerate cases.jsonl (needs the Debian package chromium)
    python3 ui/tests/layout_diff/generate.py --html x   # only write the HTML page, for a look in a browser

Run it again whenever the generator changes; CI only reads the committed cases.jsonl. Trees hold no text (fonts
differ between engines): leaves have fixed sizes or none. Every box is `position: relative` as in the engine, and
the root sits in a block the size of the viewport. A block root is written as `display: flow-root`: the engine's root,
like a document's, keeps its children's margins inside.
"""

import argparse
import html
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "cases.jsonl")
VIEWPORT = (1000, 800)
RANDOM_TREES = 320
SEED = 18

# ---- HTML -------------------------------------------------------------------------------------------------------

DEFAULTS = {
    "display": "block", "position": "relative", "width": "auto", "height": "auto", "min_width": "auto",
    "min_height": "auto", "max_width": "none", "max_height": "none", "flex_direction": "row", "flex_wrap": "nowrap",
    "flex_grow": 0, "flex_shrink": 1, "flex_basis": "auto", "order": 0, "align_items": "stretch",
    "align_self": "auto", "align_content": "normal", "justify_content": "flex-start", "overflow": "visible",
    "top": "auto", "right": "auto", "bottom": "auto", "left": "auto",
}
EDGES = ("top", "right", "bottom", "left")


def css_length(v):
    return f"{v}px" if isinstance(v, (int, float)) else v


def edges(v):
    parts = str(v).split() if isinstance(v, str) else [v]
    parts = [css_length(float(p) if isinstance(p, (int, float)) else p) for p in parts]
    if len(parts) == 1:
        parts *= 4
    elif len(parts) == 2:
        parts = parts * 2
    elif len(parts) == 3:
        parts = parts + [parts[1]]
    return parts


def css_of(style, root=False):
    """Every layout property of the box, explicit."""
    s = dict(DEFAULTS)
    margin = ["0px"] * 4
    padding = ["0px"] * 4
    border = ["0px"] * 4
    row_gap = col_gap = "0px"
    for k, v in style.items():
        if k == "flex":
            g, sh, b = parse_flex(v)
            s["flex_grow"], s["flex_shrink"], s["flex_basis"] = g, sh, b
        elif k == "margin":
            margin = edges(v)
        elif k.startswith("margin_"):
            margin[EDGES.index(k[7:])] = css_length(v)
        elif k == "padding":
            padding = edges(v)
        elif k.startswith("padding_"):
            padding[EDGES.index(k[8:])] = css_length(v)
        elif k == "border":
            border = [css_length(x) for x in edges(v)]
        elif k.startswith("border_"):
            border[EDGES.index(k[7:])] = css_length(v)
        elif k == "gap":
            row_gap = col_gap = css_length(v)
        elif k == "gap_x":
            col_gap = css_length(v)
        elif k == "gap_y":
            row_gap = css_length(v)
        else:
            assert k in DEFAULTS, k
            s[k] = v
    display = "flow-root" if root and s["display"] == "block" else s["display"]
    out = [
        f"display:{display}", "box-sizing:border-box", f"position:{s['position']}",
        f"width:{css_length(s['width'])}", f"height:{css_length(s['height'])}",
        f"min-width:{css_length(s['min_width'])}", f"min-height:{css_length(s['min_height'])}",
        f"max-width:{css_length(s['max_width'])}", f"max-height:{css_length(s['max_height'])}",
        "margin:" + " ".join(margin), "padding:" + " ".join(padding),
        "border-style:solid", "border-width:" + " ".join(border),
        f"flex-direction:{s['flex_direction']}", f"flex-wrap:{s['flex_wrap']}",
        f"flex-grow:{s['flex_grow']}", f"flex-shrink:{s['flex_shrink']}", f"flex-basis:{css_length(s['flex_basis'])}",
        f"order:{s['order']}", f"align-items:{s['align_items']}", f"align-self:{s['align_self']}",
        f"align-content:{s['align_content']}", f"justify-content:{s['justify_content']}",
        f"row-gap:{row_gap}", f"column-gap:{col_gap}", f"overflow:{s['overflow']}",
        f"top:{css_length(s['top'])}", f"right:{css_length(s['right'])}",
        f"bottom:{css_length(s['bottom'])}", f"left:{css_length(s['left'])}",
    ]
    return ";".join(out)


def parse_flex(v):
    v = str(v)
    if v == "none":
        return 0, 0, "auto"
    if v == "auto":
        return 1, 1, "auto"
    if v == "initial":
        return 0, 1, "auto"
    parts = v.split()
    nums = [p for p in parts if p.replace(".", "", 1).isdigit()]
    basis = [p for p in parts if p not in nums]
    g = nums[0] if nums else 1
    sh = nums[1] if len(nums) > 1 else 1
    return g, sh, basis[0] if basis else "0%"


def html_of(node, root=False):
    kids = "".join(html_of(c) for c in node.get("children", []))
    return f'<div data-id="{node["id"]}" style="{css_of(node.get("style", {}), root)}">{kids}</div>'


def page(cases):
    blocks = []
    for i, c in enumerate(cases):
        w, h = c["viewport"]
        blocks.append(f'<div class="vp" data-case="{i}" style="display:flow-root;position:relative;'
                      f'width:{w}px;height:{h}px;margin-bottom:40px">{html_of(c["tree"], root=True)}</div>')
    script = """
const out = [];
for (const vp of document.querySelectorAll('.vp')) {
  const o = vp.getBoundingClientRect();
  const rects = {};
  for (const el of vp.querySelectorAll('[data-id]')) {
    const r = el.getBoundingClientRect();
    const f = (v) => Math.round(v * 100) / 100;
    rects[el.dataset.id] = [f(r.left - o.left), f(r.top - o.top), f(r.width), f(r.height)];
  }
  out.push(rects);
}
const pre = document.createElement('pre');
pre.id = 'rects';
pre.textContent = JSON.stringify(out);
document.body.appendChild(pre);
"""
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>body{margin:0;font-size:0}</style></head><body>"
            + "".join(blocks) + "<script>" + script + "</script></body></html>")


def browser_rects(cases):
    chromium = shutil.which("chromium")
    if not chromium:
        sys.exit("generate.py: needs headless Chromium (apt-get install chromium)")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "cases.html")
        with open(path, "w") as f:
            f.write(page(cases))
        profile = os.path.join(tmp, "profile")
        cmd = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               f"--user-data-dir={profile}", "--window-size=1400,1000", "--dump-dom", "file://" + path]
        dom = subprocess.run(cmd, capture_output=True, text=True, timeout=300).stdout
    start = dom.find('<pre id="rects">')
    end = dom.find("</pre>", start)
    if start < 0 or end < 0:
        sys.exit("generate.py: the page reported no rects")
    return json.loads(html.unescape(dom[start + len('<pre id="rects">'):end]))


# ---- trees ------------------------------------------------------------------------------------------------------

class Ids:
    def __init__(self):
        self.n = 0

    def __call__(self):
        self.n += 1
        return f"n{self.n}"


def leaf(ids, w=None, h=None, **style):
    s = dict(style)
    if w is not None:
        s["width"] = w
    if h is not None:
        s["height"] = h
    return {"id": ids(), "style": s}


def random_tree(rng, ids, depth, parent, definite_h):
    """A random box. `parent` is the parent's display and direction; `definite_h` whether percentages of height
    resolve in it."""
    s = {}
    in_flex = parent[0] == "flex"
    if in_flex:
        if rng.random() < 0.5:
            s["flex"] = rng.choice(["1", "2", "auto", "none", "initial", "1 1 0px", "1 0 100px", "0 1 150px",
                                    "2 1 50px", "1 1 30%", "0 0 80px", "1 3 120px"])
        else:
            if rng.random() < 0.4:
                s["flex_grow"] = rng.choice([0, 1, 2, 0.5])
            if rng.random() < 0.4:
                s["flex_shrink"] = rng.choice([0, 1, 3])
            if rng.random() < 0.3:
                s["flex_basis"] = rng.choice(["auto", "0px", "50px", "120px", "25%"])
        if rng.random() < 0.2:
            s["align_self"] = rng.choice(["flex-start", "center", "flex-end", "stretch"])
        if rng.random() < 0.1:
            s["order"] = rng.choice([-1, 1, 2])
    r = rng.random()
    if r < 0.3:
        s["width"] = rng.choice([20, 40, 60, 100, 150, 200, 300, "30%", "50%", "100%"])
    if rng.random() < 0.3:
        s["height"] = rng.choice([10, 20, 30, 50, 80, 120] + (["50%", "100%"] if definite_h else []))
    if rng.random() < 0.15:
        s["min_width"] = rng.choice([0, 30, 80, 150])
    if rng.random() < 0.1:
        s["max_width"] = rng.choice([50, 120, 250])
    if rng.random() < 0.1:
        s["min_height"] = rng.choice([0, 20, 60])
    if rng.random() < 0.08:
        s["max_height"] = rng.choice([30, 100])
    if rng.random() < 0.25:
        if in_flex:
            s["margin"] = rng.choice([4, 10, "5px 10px", "0px 0px 0px 20px", "auto", "0px auto", "-5px"])
        else:
            # Vertical margins between blocks would collapse in a browser; the engine does not collapse them.
            s["margin"] = rng.choice(["0px 10px", "0px auto", "0px 0px 0px 20px"])
    if rng.random() < 0.3:
        s["padding"] = rng.choice([2, 5, 8, "4px 12px", "10px 0px 0px 30px", "5%"])
    if rng.random() < 0.2:
        s["border"] = rng.choice([1, 2, 3])
    if rng.random() < 0.08:
        s["overflow"] = "hidden"

    node = {"id": ids(), "style": s}
    if depth <= 0 or ids.n > 30 or rng.random() < 0.25:
        # A leaf: fixed size, or a partly sized empty box.
        s.setdefault("width", rng.choice([10, 20, 30, 50, 80, 120]))
        s.setdefault("height", rng.choice([10, 20, 30, 40]))
        return node

    if rng.random() < 0.8:
        s["display"] = "flex"
        s["flex_direction"] = rng.choice(["row", "row", "column", "column", "row-reverse", "column-reverse"])
        s["flex_wrap"] = rng.choice(["nowrap", "nowrap", "wrap", "wrap-reverse"])
        if rng.random() < 0.6:
            s["justify_content"] = rng.choice(["flex-start", "center", "flex-end", "space-between", "space-around",
                                               "space-evenly"])
        if rng.random() < 0.6:
            s["align_items"] = rng.choice(["stretch", "flex-start", "center", "flex-end"])
        if s["flex_wrap"] != "nowrap" and rng.random() < 0.7:
            s["align_content"] = rng.choice(["normal", "stretch", "flex-start", "center", "flex-end",
                                             "space-between", "space-around", "space-evenly"])
        if rng.random() < 0.4:
            s["gap"] = rng.choice([4, 10])
        kind = ("flex", s["flex_direction"])
    else:
        kind = ("block", None)
    has_h = isinstance(s.get("height"), int)
    children = []
    for _ in range(rng.randint(1, 4)):
        children.append(random_tree(rng, ids, depth - 1, kind, has_h))
    if rng.random() < 0.12:
        a = {"position": "absolute"}
        for side in rng.sample(["top", "right", "bottom", "left"], rng.randint(2, 4)):
            a[side] = rng.choice([0, 5, 10, "10%"])
        if "left" not in a and "right" not in a:
            a["left"] = 0
        if "top" not in a and "bottom" not in a:
            a["top"] = 0
        if rng.random() < 0.5:
            a["width"] = rng.choice([30, 60])
        if rng.random() < 0.5:
            a["height"] = rng.choice([20, 40])
        if rng.random() < 0.5:
            a["padding"] = 4
        ach = {"id": ids(), "style": a}
        if rng.random() < 0.6:
            ach["children"] = [leaf(ids, 60, 20)]
        children.append(ach)
    node["children"] = children
    return node


def random_case(rng, i):
    ids = Ids()
    root = random_tree(rng, ids, rng.randint(2, 4), ("block", None), False)
    return {"name": f"random {i}", "viewport": list(VIEWPORT), "tree": root}


def node(id, style, *children):
    n = {"id": id, "style": style}
    if children:
        n["children"] = list(children)
    return n


def box(id, w, h, **style):
    return node(id, dict(style, width=w, height=h))


def hand_cases():
    F = {"display": "flex"}
    C = {"display": "flex", "flex_direction": "column"}
    cases = [
        ("A: a set width shrinks", node("root", dict(F, width=400, height=50),
            node("a", {"width": 300}), node("b", {"width": 200, "flex_shrink": 3}),
            node("c", {"width": 100, "flex_shrink": 0}))),
        ("B: automatic minimum while growing", node("root", dict(F, width=300, height=50),
            node("a", {"flex": "1", "display": "flex"}, box("a1", 200, 20, flex_shrink=0)),
            node("b", {"flex": "1"}))),
        ("C: base size before min-width", node("root", dict(F, width=300, height=50),
            node("a", {"flex_grow": 1, "min_width": 100}), node("b", {"flex_grow": 1}))),
        ("D: intrinsic width from contributions", node("root", dict(F, width=800, height=50),
            node("box", dict(F, gap=10),
                node("a", {"flex_basis": 200, "min_width": 60}), node("b", {"flex_basis": 200, "min_width": 60})))),
        ("E: one wrapped line, flex-start", node("root", dict(F, width=400, height=150, flex_wrap="wrap",
                                                             align_content="flex-start"),
            box("a", 100, 40), node("b", {"width": 100}))),
        ("E: lines stretch to min-height", node("root", dict(F, width=250, min_height=200, flex_wrap="wrap"),
            box("a", 100, 30), box("b", 100, 30), box("c", 100, 30))),
        ("F: row-reverse margins", node("root", dict(F, width=500, height=40, flex_direction="row-reverse"),
            node("a", {"width": 60, "margin_left": 30}), box("b", 60, 20))),
        ("F: column-reverse margins", node("root", dict(C, width=100, height=300, flex_direction="column-reverse"),
            node("a", {"height": 60, "margin_top": 30}), box("b", 60, 20))),
        ("G: padding larger than width", node("root", dict(F, width=400, height=60),
            node("a", {"width": 20, "padding": 15}), box("b", 50, 20))),
        ("H: centred column item takes its content width", node("root", dict(C, width=200, align_items="center"),
            node("a", {"height": 40}), box("b", 50, 20))),
        ("I: absolute shrink-to-fit with right inset", node("root", {"width": 500, "height": 200},
            node("abs", {"position": "absolute", "right": 10, "padding": 4}, box("inner", 60, 20)))),
        ("J: shrink weighted by inner base size", node("root", dict(F, width=300, height=30),
            node("a", {"width": 200}), node("b", {"width": 200, "padding_left": 100}))),
        ("K: auto-height wrapping column", node("root", dict(C, flex_wrap="wrap", gap=10),
            *[box(f"i{k}", 50, 100) for k in range(9)])),
        ("L: column item measured at its fit width", node("root", dict(C, width=300),
            node("w", dict(F, flex_wrap="wrap", align_self="flex-end", max_width=150, gap=3),
                box("w1", 62, 30), box("w2", 62, 30), box("w3", 62, 40)))),
        ("wrap-reverse", node("root", dict(F, width=250, height=200, flex_wrap="wrap-reverse", align_items="flex-start"),
            box("a", 100, 30), box("b", 100, 50), box("c", 100, 20))),
        ("order", node("root", dict(F, width=300, height=30),
            node("a", {"width": 50, "order": 2}), node("b", {"width": 50}), node("c", {"width": 50, "order": -1}))),
        ("flex shorthand forms", node("root", dict(F, width=600, height=30),
            node("a", {"flex": "auto", "width": 50}), node("b", {"flex": "initial", "width": 50}),
            node("c", {"flex": "1 1 200px"}), node("d", {"flex": "2"}), node("e", {"flex": "none", "width": 40}))),
        ("align-content stretch with gaps", node("root", dict(F, width=200, height=200, flex_wrap="wrap", gap=10,
                                                             align_content="stretch"),
            node("a", {"width": 100}), node("b", {"width": 100}), node("c", {"width": 100, "height": 20}))),
        ("space-around with negative free space", node("root", dict(F, width=100, height=30,
                                                                   justify_content="space-around"),
            box("a", 80, 20, flex_shrink=0), box("b", 80, 20, flex_shrink=0))),
        ("centre with overflow", node("root", dict(C, width=100, height=100, align_items="center",
                                                   justify_content="center"),
            box("a", 160, 140, flex_shrink=0))),
        ("auto margins with negative free space", node("root", dict(F, width=100, height=50),
            box("a", 150, 20, flex_shrink=0, margin="auto"))),
        ("percentages", node("root", {"width": 600, "height": 400, "padding": "5%"},
            node("a", {"width": "50%", "height": "25%", "margin_left": "10%", "padding": "2%"}),
            node("b", dict(F, height="50%"), node("b1", {"width": "30%"}), node("b2", {"flex": "1 1 20%"})))),
        ("block auto widths and auto margins", node("root", {"width": 500, "padding": 10, "border": 2},
            node("a", {"height": 20, "margin": "0px 30px"}), box("b", 100, 20, margin="0px auto"),
            box("c", 100, 20, margin_left="auto"), node("d", {"height": 20, "max_width": 200, "margin": "0px auto"}))),
        ("absolute insets both sides and auto margins", node("root", {"width": 400, "height": 300, "border": 5},
            node("fill", {"position": "absolute", "left": 10, "right": 20, "top": 10, "bottom": 30}),
            node("centre", {"position": "absolute", "left": 0, "right": 0, "top": 0, "bottom": 0,
                            "width": 100, "height": 50, "margin": "auto"}),
            node("bottom_left", {"position": "absolute", "left": "10%", "bottom": 5}, box("bl", 30, 30)))),
        ("absolute shrink-to-fit row", node("root", {"width": 400, "height": 300},
            node("pop", dict(F, position="absolute", top=10, left=10, gap=5, padding=3),
                box("p1", 50, 20), box("p2", 70, 30)))),
        ("absolute fit-content capped", node("root", {"width": 200, "height": 300},
            node("pop", dict(F, position="absolute", top=0, left=120, flex_wrap="wrap"),
                box("p1", 50, 20), box("p2", 70, 30), box("p3", 40, 30)))),
        ("nested intrinsic column", node("root", dict(F, width=900, height=300, align_items="flex-start"),
            node("col", dict(C, padding=6, gap=4), box("c1", 120, 20), box("c2", 80, 20),
                 node("c3", dict(F, gap=2), box("c31", 30, 10), box("c32", 30, 10))),
            node("rest", {"flex": "1", "height": 10}))),
        ("scroll container has no automatic minimum", node("root", dict(F, width=200, height=50),
            node("a", {"flex": "1", "overflow": "hidden", "display": "flex"}, box("a1", 300, 20, flex_shrink=0)),
            node("b", {"flex": "1", "display": "flex"}, box("b1", 150, 20, flex_shrink=0)))),
        ("max-width freezes and the rest grows", node("root", dict(F, width=500, height=20),
            node("a", {"flex": "1", "max_width": 60}), node("b", {"flex": "1"}), node("c", {"flex": "2", "min_width": 300}))),
        ("small flex factors keep part of the free space", node("root", dict(F, width=400, height=20),
            node("a", {"flex_grow": 0.2, "width": 100}), node("b", {"flex_grow": 0.3, "width": 100}))),
        ("percentage height of an auto-height row is not stretched", node("root", dict(F, width=300),
            node("a", {"height": "50%"}, box("a1", 40, 30)), box("b", 40, 60),
            node("c", dict(F, height="100%", min_height=10)), node("d", {"width": 40}, box("d1", 40, 20)))),
        ("column stretch with margins and max", node("root", dict(C, width=300, height=200),
            node("a", {"height": 20, "margin": "0px 10px"}), node("b", {"height": 20, "max_width": 100}),
            node("c", {"height": 20, "margin_left": "auto"}))),
    ]
    # Layouts the screens use most.
    cases += [
        ("app: title bar", node("root", dict(F, width=1000, height=36, align_items="center", padding="0px 8px", gap=8),
            box("icon", 20, 20), node("title", {"flex": "1", "min_width": 0, "height": 16}),
            node("controls", dict(F, gap=2), box("min", 46, 36), box("max", 46, 36), box("close", 46, 36)))),
        ("app: sidebar and content", node("root", dict(F, height=800),
            node("side", dict(C, width=260, flex_shrink=0, padding=8, gap=4, border_right=1),
                 box("s1", "100%", 28), box("s2", "100%", 28), node("spacer", {"flex": "1"}), node("s3", {"height": 28})),
            node("content", dict(C, flex="1", min_width=0),
                 node("toolbar", {"height": 40, "border_bottom": 1}),
                 node("body", {"flex": "1", "min_height": 0, "overflow": "hidden"},
                      box("doc", 900, 1200))))),
        ("app: dialog with a form", node("root", dict(F, height=800, justify_content="center", align_items="center"),
            node("dialog", dict(C, width=420, padding=24, gap=16, border=1),
                node("heading", {"height": 24}),
                *[node(f"row{k}", dict(F, gap=12, align_items="center"),
                       box(f"label{k}", 100, 16, flex_shrink=0), node(f"field{k}", {"flex": "1", "height": 32, "border": 1}))
                  for k in range(3)],
                node("buttons", dict(F, justify_content="flex-end", gap=8),
                     box("cancel", 80, 32), box("ok", 80, 32))))),
        ("app: card grid", node("root", dict(F, flex_wrap="wrap", gap=16, padding=16, align_content="flex-start"),
            *[node(f"card{k}", dict(C, flex="1 1 220px", max_width=300, padding=12, gap=8, border=1),
                   box(f"thumb{k}", "100%", 120), node(f"caption{k}", {"height": 18 + 6 * (k % 3)}))
              for k in range(7)])),
        ("app: toolbar with centred icons", node("root", dict(F, height=44, align_items="center", padding="0px 6px", gap=4),
            *[node(f"btn{k}", dict(F, width=32, height=32, justify_content="center", align_items="center"),
                   box(f"ic{k}", 16, 16)) for k in range(4)],
            node("sep", {"width": 1, "height": 20, "margin": "0px 6px"}),
            node("search", dict(F, flex="0 1 240px", min_width=80, height=28, align_items="center", padding="0px 8px"),
                 box("glass", 14, 14)),
            node("grow", {"flex": "1"}),
            node("avatar", dict(F, width=28, height=28, justify_content="center", align_items="center", border=1),
                 box("dot", 8, 8)))),
        ("app: centred button in a column", node("root", dict(C, width=320, padding=16, gap=12, align_items="center"),
            box("logo", 64, 64), node("btn", dict(F, padding="8px 16px", gap=6, align_items="center"),
                                       box("bi", 16, 16), box("bt", 90, 14)),
            node("badge", {"padding": "2px 6px", "border": 1}, box("bn", 12, 10)))),
        ("app: shrinking sidebar", node("root", dict(F, width=500, height=300),
            node("side", dict(C, flex="0 1 300px", min_width=120), box("item", "100%", 30)),
            node("main", dict(F, flex="1 1 400px", min_width=200)))),
        ("app: list rows with trailing badge", node("root", dict(C, width=360),
            *[node(f"r{k}", dict(F, height=32, align_items="center", padding="0px 8px", gap=8),
                   box(f"ri{k}", 16, 16), node(f"rt{k}", {"flex": "1", "min_width": 0, "height": 14}),
                   node(f"rb{k}", dict(F, padding="0px 6px", height=18, align_items="center"), box(f"rbn{k}", 8 * (k + 1), 10)))
              for k in range(4)])),
        ("app: status bar with badge overlay", node("root", dict(F, height=24, justify_content="space-between",
                                                                 align_items="center", padding="0px 8px"),
            node("left", dict(F, gap=10), box("st1", 60, 12), box("st2", 40, 12)),
            node("bell", {"width": 16, "height": 16},
                 node("count", dict(F, position="absolute", top=-4, right=-6, padding="0px 3px",
                                    justify_content="center"), box("cn", 6, 10))))),
        ("absolute without insets: static position in flex containers", node("root", {"width": 700},
            node("s1", dict(F, justify_content="center", align_items="center", width=300, height=100, padding=10,
                            border=2), node("a1", {"position": "absolute", "width": 40, "height": 20})),
            node("s2", dict(F, flex_direction="row-reverse", align_items="flex-end", width=300, height=100),
                 node("a2", {"position": "absolute", "padding": 4, "margin": 5}, box("a2i", 60, 20))),
            node("s3", dict(C, justify_content="flex-end", align_items="center", width=300, height=100),
                 node("a3", {"position": "absolute", "top": 5, "width": 50, "height": 10})),
            node("s4", dict(C, flex_direction="column-reverse", flex_wrap="wrap-reverse", justify_content="space-between",
                            width=300, height=100, padding="5px 7px 9px 11px"),
                 node("a4", {"position": "absolute", "width": 30, "height": 30})),
            node("s5", dict(F, justify_content="space-around", width=300, height=100), box("f5", 50, 50),
                 node("a5", {"position": "absolute", "align_self": "flex-end", "width": 30, "height": 30})),
            node("s6", dict(F, justify_content="flex-end", align_items="flex-end", width=300, height=100),
                 node("a6", {"position": "absolute", "width": 400, "height": 120})))),
        ("margins: siblings collapse", node("root", {"width": 300},
            box("a", 100, 20, margin_bottom=20), box("b", 100, 20, margin_top=10),
            box("c", 100, 20, margin_top=-5, margin_bottom=-8), box("d", 100, 20, margin_top=-3),
            box("e", 100, 20, margin_top=12, margin_bottom=6))),
        ("margins: through parents' edges", node("root", {"width": 300},
            box("x", 50, 10),
            node("p", {"margin_top": 10, "margin_bottom": 4}, node("q", {"margin_top": 25},
                box("q1", 80, 20, margin_top=15), box("q2", 80, 20, margin_bottom=30))),
            box("y", 50, 10, margin_top=8))),
        ("margins: padding, border, heights and new contexts keep them apart", node("root", {"width": 300},
            node("p1", {"margin_top": 10, "padding_top": 1}, box("a1", 80, 20, margin_top=15)),
            node("p2", {"margin_top": 10, "border": 1, "height": 60}, box("a2", 80, 20, margin=15)),
            node("p3", {"margin": 10, "overflow": "hidden"}, box("a3", 80, 20, margin=15)),
            node("p4", dict(F, margin=10), box("a4", 80, 20, margin=15)),
            node("p5", {"margin": 10, "height": 40}, box("a5", 80, 20, margin=15)),
            node("p6", {"margin": 10, "min_height": 50}, box("a6", 80, 20, margin=15)),
            box("z", 50, 10, margin_top=5))),
        ("margins: empty blocks collapse through", node("root", {"width": 300},
            box("a", 100, 20, margin_bottom=10),
            node("e1", {"margin_top": 20, "margin_bottom": 5}),
            node("e2", {"margin_top": -4, "margin_bottom": 12}, node("e3", {"margin": 30})),
            box("b", 100, 20),
            node("w", {"margin_top": 6}, node("e4", {"margin_top": 9, "margin_bottom": 3}), box("c", 40, 10, margin_top=4)),
            node("e5", {"margin": 7}))),
        ("margins: flex items start their own context", node("root", dict(F, width=400, align_items="flex-start"),
            node("item", {"margin_top": 10}, box("i1", 50, 20, margin_top=20, margin_bottom=20), box("i2", 50, 20, margin_top=30)),
            node("col", dict(C), node("ci", {"margin_top": 5}, box("ci1", 40, 10, margin_top=15))))),
        ("margins: the root keeps its children's inside", node("root", {"width": 300, "margin_top": 10},
            box("r1", 40, 10, margin_top=20), box("r2", 40, 10, margin_bottom=20))),
    ]
    return [{"name": name, "viewport": list(VIEWPORT), "tree": tree} for name, tree in cases]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--html", help="only write the page to this path")
    args = ap.parse_args()
    rng = random.Random(SEED)
    cases = hand_cases() + [random_case(rng, i) for i in range(RANDOM_TREES)]
    if args.html:
        with open(args.html, "w") as f:
            f.write(page(cases))
        return
    rects = browser_rects(cases)
    assert len(rects) == len(cases)
    with open(OUT, "w") as f:
        for c, r in zip(cases, rects):
            c["expected"] = r
            f.write(json.dumps(c, separators=(",", ":")) + "\n")
    print(f"wrote {len(cases)} cases to {OUT}")


if __name__ == "__main__":
    main()
