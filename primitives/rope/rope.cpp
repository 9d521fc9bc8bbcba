/*
 * Stores UTF-8 text as a balanced tree of reference-counted nodes, with up to 1024 bytes in a leaf
 * and a summary of sizes, rows and line breaks on each node. Once built, a node changes only in
 * its reference count, so copies, subropes and edited versions can share subtrees. An edit slices
 * out the parts to keep, builds a tree from the new text and joins them with concat; normalize
 * then tidies the root. Offset conversions descend by the summaries and finish by scanning inside
 * a leaf. Cursors remember the path from root to leaf, which also lets the prefix and suffix
 * comparisons skip subtrees that both ropes hold.
 */
#include "primitives/rope/rope.h"

#include "base/check.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

namespace vh::primitives {

namespace {

// Chunks of 512 to 1024 bytes keep an edit's copied leaf small while a 10 MB text stays near 10,000 leaves.
constexpr size_t min_leaf = 512;
constexpr size_t max_leaf = 1024;
// Below this count concat regroups a node's children instead of placing the node beside others. It
// is also the share merge_nodes reserves for its right half.
constexpr uint32_t min_children = 4;
constexpr uint32_t max_children = 8;

} // namespace

// A leaf has height 0, no children and some text; an inner node has empty text and children
// exactly one level lower. Nothing but refs may change after make_leaf or make_node returns,
// because other trees may hold the same node.
struct RopeNode {
    // Snapshots of the text may be dropped on any thread, so the count is atomic.
    std::atomic<uint32_t> refs { 1 };
    uint32_t height = 0;
    uint32_t count = 0;
    // Covers the whole subtree, so a lookup can pass over a child without visiting it.
    TextSummary sum;
    std::string text;
    // The first count entries are owning references that the destructor gives up; the rest stay
    // null.
    RopeNode* kids[max_children] {};

    ~RopeNode();
};

namespace {

void retain(const RopeNode* node)
{
    // Relaxed order is enough here: the caller already reaches the node through a live reference,
    // and the increment publishes nothing.
    if (node)
        const_cast<RopeNode*>(node)->refs.fetch_add(1, std::memory_order_relaxed);
}

void release(const RopeNode* node)
{
    // Acquire-release order makes other threads' use of the node happen before the delete by
    // whichever thread drops the last reference. Deleting an inner node releases its children in
    // turn, so the recursion goes no deeper than the tree is high.
    if (node && const_cast<RopeNode*>(node)->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete node;
}

} // namespace

RopeNode::~RopeNode()
{
    for (uint32_t i = 0; i < count; ++i)
        release(kids[i]);
}

namespace {

// An owning reference to a node.
class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller already owns, such as the initial count of 1 of a new
    // node. A borrowed pointer must go through share instead, or it would be released once too
    // often.
    static Ref adopt(RopeNode* node)
    {
        Ref r;
        r.m_node = node;
        return r;
    }
    static Ref share(const RopeNode* node)
    {
        retain(node);
        return adopt(const_cast<RopeNode*>(node));
    }
    Ref(const Ref& other) : m_node(other.m_node) { retain(m_node); }
    Ref(Ref&& other) noexcept : m_node(std::exchange(other.m_node, nullptr)) {}
    // The parameter already owns the new node when the swap happens, and the old node is released
    // as the parameter dies. That order matters in normalize, where the new node is a child of the
    // old one.
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_node, other.m_node);
        return *this;
    }
    ~Ref() { release(m_node); }

    RopeNode* get() const { return m_node; }
    RopeNode* operator->() const { return m_node; }
    explicit operator bool() const { return m_node != nullptr; }
    // Gives the reference to the caller, who must release it; this is how a finished root moves
    // into the raw pointer of a Rope.
    RopeNode* leak() { return std::exchange(m_node, nullptr); }

private:
    RopeNode* m_node = nullptr;
};

// Recognises VT, FF, CR, U+0085, U+2028 and U+2029 by their UTF-8 bytes. LF is left out because
// whether it counts depends on the byte before it, which the callers check. The multi-byte breaks
// lie within one leaf, since leaves are cut at character boundaries.
bool is_lead_break(const char* p, size_t avail)
{
    auto b = uint8_t(p[0]);
    if (b == 0x0B || b == 0x0C || b == '\r')
        return true;
    if (b == 0xC2)
        return avail > 1 && uint8_t(p[1]) == 0x85;
    if (b == 0xE2)
        return avail > 2 && uint8_t(p[1]) == 0x80 && (uint8_t(p[2]) == 0xA8 || uint8_t(p[2]) == 0xA9);
    return false;
}

// Breaks in text[0, end): CR always counts, LF only when no CR comes right before it (`prev_cr` stands for the
// byte before the text), so a CR LF pair counts once, at its CR.
uint64_t count_breaks(std::string_view text, size_t end, bool prev_cr)
{
    // For the text a, CR, LF, b the result is 1 with end 2, and still 1 with end 3, as the LF
    // belongs to the CR.
    uint64_t n = 0;
    for (size_t i = 0; i < end; ++i) {
        char c = text[i];
        if (c == '\n') {
            if (!(i == 0 ? prev_cr : text[i - 1] == '\r'))
                ++n;
        } else if (uint8_t(c) <= 0x0D || uint8_t(c) == 0xC2 || uint8_t(c) == 0xE2) {
            if (is_lead_break(text.data() + i, text.size() - i))
                ++n;
        }
    }
    return n;
}

Ref make_leaf(std::string text)
{
    auto* node = new RopeNode;
    node->sum = TextSummary::of(text);
    node->text = std::move(text);
    return Ref::adopt(node);
}

// Shares the children: the new node takes its own references and the caller's Refs keep theirs.
// Equal child heights keep the leaves at one depth, which lets a cursor step between leaves
// without its path growing.
Ref make_node(const Ref* kids, size_t n)
{
    check(n >= 1 && n <= max_children, "rope node child count out of range");
    auto* node = new RopeNode;
    node->height = kids[0]->height + 1;
    node->count = uint32_t(n);
    for (size_t i = 0; i < n; ++i) {
        check(kids[i]->height + 1 == node->height, "rope children of unequal height");
        retain(kids[i].get());
        node->kids[i] = kids[i].get();
        // The summaries are folded in text order, because then gives a different result when its
        // sides are swapped.
        node->sum = i == 0 ? kids[i]->sum : node->sum.then(kids[i]->sum);
    }
    return Ref::adopt(node);
}

Ref make_node(std::initializer_list<Ref> kids) { return make_node(kids.begin(), kids.size()); }

// Tells whether a node is big enough to stand beside others as it is. This guides joining and is
// no invariant: the last leaf from build may be shorter, and check_node accepts that.
bool ok_child(const RopeNode* node)
{
    return node->height == 0 ? node->text.size() >= min_leaf : node->count >= min_children;
}

// Moves an offset inside a character back to its lead byte, at most three steps in valid text.
// Offset 0 and the text's end come back unchanged.
size_t floor_boundary(std::string_view text, size_t at)
{
    while (at > 0 && at < text.size() && is_utf8_continuation(uint8_t(text[at])))
        --at;
    return at;
}

Ref merge_nodes(std::vector<Ref> all)
{
    size_t n = all.size();
    if (n <= max_children)
        return make_node(all.data(), n);
    // concat passes at most 11 nodes, so two parents are enough. Holding back min_children for the
    // right side splits 9 nodes into 5 and 4, and 11 into 7 and 4.
    size_t split = std::min<size_t>(max_children, n - min_children);
    return make_node({ make_node(all.data(), split), make_node(all.data() + split, n - split) });
}

std::vector<Ref> kids_of(const RopeNode* node, size_t from, size_t to)
{
    std::vector<Ref> out;
    for (size_t i = from; i < to; ++i)
        out.push_back(Ref::share(node->kids[i]));
    return out;
}

Ref merge_leaves(const Ref& a, const Ref& b)
{
    if (ok_child(a.get()) && ok_child(b.get()))
        return make_node({ a, b });
    std::string joined = a->text + b->text;
    if (joined.size() <= max_leaf)
        return make_leaf(std::move(joined));
    // One leaf is under 512 bytes and the other at most 1024, so 1025 to 1535 bytes arrive here
    // and both halves fit a leaf. Moving the cut to a character boundary can leave the left half
    // slightly under min_leaf: 1025 bytes may split at 509.
    size_t split = floor_boundary(joined, joined.size() / 2);
    std::string right = joined.substr(split);
    joined.resize(split);
    return make_node({ make_leaf(std::move(joined)), make_leaf(std::move(right)) });
}

// Joins two trees, keeping every leaf at the same depth (xi-style height-aware concatenation).
Ref concat(const Ref& a, const Ref& b)
{
    // A null Ref stands for empty text, so callers may pass a missing side.
    if (!a)
        return b;
    if (!b)
        return a;
    // The result is as high as the taller input or one level higher. The recursive branches rely
    // on this when they test joined->height.
    uint32_t h1 = a->height;
    uint32_t h2 = b->height;
    if (h1 < h2) {
        if (h1 == h2 - 1 && ok_child(a.get())) {
            std::vector<Ref> all { a };
            for (auto& k : kids_of(b.get(), 0, b->count))
                all.push_back(std::move(k));
            return merge_nodes(std::move(all));
        }
        // Here a is too low or too small to be a sibling of b's children, so it is merged into the
        // first of them. If the result kept their height it takes that child's place; if it grew a
        // level, its own children are spliced in, so the leaves stay level.
        Ref joined = concat(a, Ref::share(b->kids[0]));
        std::vector<Ref> all;
        if (joined->height == h2 - 1)
            all.push_back(joined);
        else
            all = kids_of(joined.get(), 0, joined->count);
        for (auto& k : kids_of(b.get(), 1, b->count))
            all.push_back(std::move(k));
        return merge_nodes(std::move(all));
    }
    if (h1 > h2) {
        if (h2 == h1 - 1 && ok_child(b.get())) {
            std::vector<Ref> all = kids_of(a.get(), 0, a->count);
            all.push_back(b);
            return merge_nodes(std::move(all));
        }
        // The mirror case: b is merged into a's last child, and a's other children go first to
        // keep the text in order.
        Ref joined = concat(Ref::share(a->kids[a->count - 1]), b);
        std::vector<Ref> all = kids_of(a.get(), 0, a->count - 1);
        if (joined->height == h1 - 1) {
            all.push_back(joined);
        } else {
            for (auto& k : kids_of(joined.get(), 0, joined->count))
                all.push_back(std::move(k));
        }
        return merge_nodes(std::move(all));
    }
    if (ok_child(a.get()) && ok_child(b.get()))
        return make_node({ a, b });
    if (h1 == 0)
        return merge_leaves(a, b);
    // One of the two has fewer than 4 children, so both are taken apart and their children, 3 + 8
    // at most, are regrouped under new parents.
    std::vector<Ref> all = kids_of(a.get(), 0, a->count);
    for (auto& k : kids_of(b.get(), 0, b->count))
        all.push_back(std::move(k));
    return merge_nodes(std::move(all));
}

// Bytes [s, e) of a subtree, sharing every child it covers whole.
Ref slice_node(const RopeNode* node, uint64_t s, uint64_t e)
{
    if (s == 0 && e == node->sum.bytes)
        return Ref::share(node);
    if (node->height == 0)
        return make_leaf(node->text.substr(size_t(s), size_t(e - s)));
    Ref acc;
    uint64_t off = 0;
    for (uint32_t i = 0; i < node->count && off < e; ++i) {
        const RopeNode* kid = node->kids[i];
        uint64_t ks = off;
        uint64_t ke = off + kid->sum.bytes;
        off = ke;
        if (ke <= s)
            continue;
        // The range is clipped to the child and shifted to its own offsets. Bytes 1500 to 2500
        // over children of 1000 bytes take 500 to 1000 of the second and 0 to 500 of the third.
        // Clipped pieces can be small, and concat merges them with their neighbours.
        acc = concat(acc, slice_node(kid, std::max(s, ks) - ks, std::min(e, ke) - ks));
    }
    return acc;
}

// check_node rejects an inner root with a single child, so such levels are taken off the top. A
// null root passes through.
Ref normalize(Ref root)
{
    while (root && root->height > 0 && root->count == 1)
        root = Ref::share(root->kids[0]);
    return root;
}

// Builds a balanced tree over valid UTF-8 in one pass: greedy chunks cut at char boundaries, then levels of at most
// `max_children` nodes with the remainder spread evenly.
Ref build(std::string_view text)
{
    std::vector<Ref> level;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = std::min(pos + max_leaf, text.size());
        // The leaf scans step by whole characters, so a character must not be divided between
        // leaves. A CR LF pair may be; TextSummary::then corrects the count for that.
        if (end < text.size())
            end = floor_boundary(text, end);
        level.push_back(make_leaf(std::string(text.substr(pos, end - pos))));
        pos = end;
    }
    while (level.size() > 1) {
        // The group count is rounded up and sizes differ by at most one: 17 nodes become groups of
        // 6, 6 and 5 rather than 8, 8 and 1.
        size_t groups = (level.size() + max_children - 1) / max_children;
        std::vector<Ref> up;
        size_t at = 0;
        for (size_t g = 0; g < groups; ++g) {
            size_t size = level.size() / groups + (g < level.size() % groups ? 1 : 0);
            up.push_back(make_node(level.data() + at, size));
            at += size;
        }
        level = std::move(up);
    }
    return level.empty() ? Ref() : level[0];
}

// Leaf lookups. Each returns the leaf and fills `before` with the summary of all text ahead of it.
const RopeNode* leaf_by_bytes(const RopeNode* node, uint64_t byte, TextSummary& before)
{
    // Children that end at or before the offset are passed, so an offset on a leaf edge lands in
    // the later leaf. The last child is taken untested, which puts an offset equal to the text's
    // length at the end of the last leaf. The caller must hand in an empty summary in before.
    while (node->height > 0) {
        uint32_t i = 0;
        for (; i + 1 < node->count; ++i) {
            const TextSummary& k = node->kids[i]->sum;
            if (byte < before.bytes + k.bytes)
                break;
            before = before.then(k);
        }
        node = node->kids[i];
    }
    return node;
}

const RopeNode* leaf_by_chars(const RopeNode* node, uint64_t chars, TextSummary& before)
{
    while (node->height > 0) {
        uint32_t i = 0;
        for (; i + 1 < node->count; ++i) {
            const TextSummary& k = node->kids[i]->sum;
            if (chars < before.chars + k.chars)
                break;
            before = before.then(k);
        }
        node = node->kids[i];
    }
    return node;
}

// Both units of a surrogate pair are counted in the same leaf, so an index between them still
// finds the leaf with the whole character.
const RopeNode* leaf_by_utf16(const RopeNode* node, uint64_t units, TextSummary& before)
{
    while (node->height > 0) {
        uint32_t i = 0;
        for (; i + 1 < node->count; ++i) {
            const TextSummary& k = node->kids[i]->sum;
            if (units < before.utf16 + k.utf16)
                break;
            before = before.then(k);
        }
        node = node->kids[i];
    }
    return node;
}

// The leaf that holds the `breaks`-th break (1-based).
const RopeNode* leaf_by_breaks(const RopeNode* node, uint64_t breaks, TextSummary& before)
{
    while (node->height > 0) {
        uint32_t i = 0;
        for (; i + 1 < node->count; ++i) {
            const TextSummary& k = node->kids[i]->sum;
            // An LF that opens this child after a CR at the end of the text before it was counted
            // in the child's own summary, so it is taken off. Without this the search could stop
            // one leaf early.
            uint64_t joined = before.bytes > 0 && before.ends_cr && k.starts_lf ? 1 : 0;
            if (before.breaks + k.breaks - joined >= breaks)
                break;
            before = before.then(k);
        }
        node = node->kids[i];
    }
    return node;
}

// Recomputes leaf summaries from the text and inner ones from the children, so it reads the whole
// text. Minimum sizes are not tested, and a node below the root may have a single child.
bool check_node(const RopeNode* node, bool is_root)
{
    if (node->height == 0) {
        if (node->text.empty() || node->text.size() > max_leaf || !is_valid_utf8(node->text))
            return false;
        return node->sum == TextSummary::of(node->text);
    }
    if (node->count < 1 || node->count > max_children || (is_root && node->count < 2))
        return false;
    TextSummary sum;
    for (uint32_t i = 0; i < node->count; ++i) {
        const RopeNode* kid = node->kids[i];
        if (kid->height + 1 != node->height || !check_node(kid, false))
            return false;
        sum = sum.then(kid->sum);
    }
    return sum == node->sum;
}

const TextSummary empty_summary {};

// Length of a well-formed sequence at p, or 0 with `bad` set to the length of its maximal ill-formed subpart.
size_t well_formed(const uint8_t* p, size_t avail, size_t& bad)
{
    uint8_t b0 = p[0];
    if (b0 < 0x80)
        return 1;
    size_t need;
    // Bounds for the second byte. The narrower ranges set below refuse overlong forms after E0 and
    // F0, surrogates after ED and values above U+10FFFF after F4.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    // On failure bad covers the bytes that matched, and the offending byte is left to be tried as
    // a new lead. F0 9F 98 at the end of the input gives bad 3, one unit to replace; ED A0 80
    // fails at its second byte and ends up as three units of 1.
    for (size_t k = 1; k < need; ++k) {
        if (k >= avail) {
            bad = k;
            return 0;
        }
        uint8_t lo_k = k == 1 ? lo : 0x80;
        uint8_t hi_k = k == 1 ? hi : 0xBF;
        if (p[k] < lo_k || p[k] > hi_k) {
            bad = k;
            return 0;
        }
    }
    return need;
}

} // namespace

// Reads up to four bytes without a length check, so s must point at the lead byte of a complete,
// well-formed character.
char32_t decode_utf8(const char* s)
{
    auto p = reinterpret_cast<const uint8_t*>(s);
    if (p[0] < 0x80)
        return p[0];
    if (p[0] < 0xE0)
        return char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    if (p[0] < 0xF0)
        return char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return char32_t(p[0] & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
}

std::string sanitize_utf8(std::string_view bytes)
{
    auto p = reinterpret_cast<const uint8_t*>(bytes.data());
    std::string out;
    // Just a starting size: a single bad byte turns into the three bytes of U+FFFD, so the output
    // can outgrow the input.
    out.reserve(bytes.size() + 16);
    size_t i = 0;
    while (i < bytes.size()) {
        size_t bad = 0;
        size_t len = well_formed(p + i, bytes.size() - i, bad);
        if (len > 0) {
            out.append(bytes.data() + i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            i += std::max<size_t>(bad, 1);
        }
    }
    return out;
}

// Rows here end at LF alone, unlike breaks, which also counts CR and the Unicode separators.
// Without an LF there is one row, and its length stands in first_row.
uint64_t TextSummary::longest_row() const
{
    return lfs == 0 ? first_row : std::max({ first_row, last_row, inner_row });
}

// Gives the summary of two adjacent texts without reading them, with this one in front. The early
// returns for an empty side keep its unset starts_lf and ends_cr out of the result.
TextSummary TextSummary::then(const TextSummary& next) const
{
    if (bytes == 0)
        return next;
    if (next.bytes == 0)
        return *this;
    TextSummary r;
    r.bytes = bytes + next.bytes;
    r.chars = chars + next.chars;
    r.utf16 = utf16 + next.utf16;
    // A CR and an LF that meet at the seam were counted once on each side but form one break.
    r.breaks = breaks + next.breaks - (ends_cr && next.starts_lf ? 1 : 0);
    r.lfs = lfs + next.lfs;
    r.non_bmp = non_bmp || next.non_bmp;
    r.starts_lf = starts_lf;
    r.ends_cr = next.ends_cr;
    if (lfs == 0 && next.lfs == 0) {
        r.first_row = r.last_row = first_row + next.first_row;
    } else if (lfs == 0) {
        r.first_row = first_row + next.first_row;
        r.last_row = next.last_row;
        r.inner_row = next.inner_row;
    } else if (next.lfs == 0) {
        r.first_row = first_row;
        r.last_row = last_row + next.first_row;
        r.inner_row = inner_row;
    } else {
        r.first_row = first_row;
        r.last_row = next.last_row;
        // The row that crosses the seam now lies between two LFs. Joining ab, LF, cd with ef, LF,
        // gh gives an inner row cdef of length 4, while first_row and last_row stay 2.
        r.inner_row = std::max({ inner_row, next.inner_row, last_row + next.first_row });
    }
    return r;
}

// Needs valid UTF-8, as it steps by the length each lead byte announces. Row lengths count
// characters and leave out CR and LF.
TextSummary TextSummary::of(std::string_view text)
{
    TextSummary s;
    s.bytes = text.size();
    if (text.empty())
        return s;
    uint64_t row = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        auto b = uint8_t(text[i]);
        if (b < 0x80) {
            ++s.chars;
            ++s.utf16;
            if (b == '\n') {
                if (i == 0 || text[i - 1] != '\r')
                    ++s.breaks;
                // The first LF closes first_row and later ones close inner rows; what follows the
                // last LF becomes last_row. The rows ab, c and d give first_row 2, inner_row 1 and
                // last_row 1.
                if (s.lfs++ == 0)
                    s.first_row = row;
                else
                    s.inner_row = std::max(s.inner_row, row);
                row = 0;
            } else if (b == '\r') {
                ++s.breaks;
            } else {
                if (b == 0x0B || b == 0x0C)
                    ++s.breaks;
                ++row;
            }
            ++i;
            continue;
        }
        uint32_t len = utf8_len_of_lead(b);
        ++s.chars;
        ++row;
        // Four-byte characters lie above U+FFFF and take two UTF-16 units. The multi-byte line
        // breaks are shorter, so the break test sits in the other branch.
        if (len == 4) {
            s.utf16 += 2;
            s.non_bmp = true;
        } else {
            ++s.utf16;
            if (is_lead_break(text.data() + i, n - i))
                ++s.breaks;
        }
        i += len;
    }
    if (s.lfs == 0)
        s.first_row = row;
    s.last_row = row;
    s.starts_lf = text.front() == '\n';
    s.ends_cr = text.back() == '\r';
    return s;
}

Rope::Rope() = default;

Rope::Rope(std::string_view text)
{
    // Leaves must hold valid UTF-8. When the input had to be repaired, offsets in the rope can
    // differ from those in the bytes passed in.
    Ref root = is_valid_utf8(text) ? build(text) : build(sanitize_utf8(text));
    m_root = root.leak();
}

// Costs one increment whatever the length. The ropes share the tree until one is edited, which
// gives that rope a new root and leaves the other as it was.
Rope::Rope(const Rope& other) : m_root(other.m_root) { retain(m_root); }
Rope::Rope(Rope&& other) noexcept : m_root(std::exchange(other.m_root, nullptr)) {}

Rope& Rope::operator=(const Rope& other)
{
    // Retaining first matters for self-assignment, where releasing first could free the tree that
    // is about to be kept.
    retain(other.m_root);
    release(m_root);
    m_root = other.m_root;
    return *this;
}

Rope& Rope::operator=(Rope&& other) noexcept
{
    // Without this test, moving a rope onto itself would release its tree and then read the stale
    // pointer back.
    if (this != &other) {
        release(m_root);
        m_root = std::exchange(other.m_root, nullptr);
    }
    return *this;
}

Rope::~Rope() { release(m_root); }

const TextSummary& Rope::summary() const { return m_root ? m_root->sum : empty_summary; }

uint32_t Rope::height() const { return m_root ? m_root->height : 0; }

bool Rope::check_invariants() const { return !m_root || check_node(m_root, true); }

// An offset past the end is clamped to the length. Looking inside one leaf is enough, because a
// leaf starts at a character boundary.
uint64_t Rope::floor_char_boundary(uint64_t byte) const
{
    if (!m_root)
        return 0;
    byte = std::min(byte, len_bytes());
    TextSummary before;
    const RopeNode* leaf = leaf_by_bytes(m_root, byte, before);
    return before.bytes + floor_boundary(leaf->text, size_t(byte - before.bytes));
}

// Characters are counted by their lead bytes, and an offset inside a character gives that
// character's index.
uint64_t Rope::byte_to_char(uint64_t byte) const
{
    if (!m_root)
        return 0;
    byte = std::min(byte, len_bytes());
    TextSummary before;
    const RopeNode* leaf = leaf_by_bytes(m_root, byte, before);
    size_t local = floor_boundary(leaf->text, size_t(byte - before.bytes));
    uint64_t n = 0;
    for (size_t i = 0; i < local; ++i)
        n += is_utf8_continuation(uint8_t(leaf->text[i])) ? 0 : 1;
    return before.chars + n;
}

uint64_t Rope::char_to_byte(uint64_t char_index) const
{
    if (!m_root || char_index >= len_chars())
        return len_bytes();
    TextSummary before;
    const RopeNode* leaf = leaf_by_chars(m_root, char_index, before);
    uint64_t need = char_index - before.chars;
    size_t i = 0;
    // The index is below len_chars, so the chosen leaf holds more than need characters and the
    // walk stays inside it.
    while (need > 0) {
        i += utf8_len_of_lead(uint8_t(leaf->text[i]));
        --need;
    }
    return before.bytes + i;
}

uint64_t Rope::byte_to_utf16(uint64_t byte) const
{
    if (!m_root)
        return 0;
    if (byte >= len_bytes())
        return len_utf16();
    TextSummary before;
    const RopeNode* leaf = leaf_by_bytes(m_root, byte, before);
    size_t local = floor_boundary(leaf->text, size_t(byte - before.bytes));
    uint64_t units = 0;
    for (size_t i = 0; i < local;) {
        uint32_t len = utf8_len_of_lead(uint8_t(leaf->text[i]));
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return before.utf16 + units;
}

uint64_t Rope::utf16_to_byte(uint64_t units) const
{
    if (!m_root || units >= len_utf16())
        return len_bytes();
    TextSummary before;
    const RopeNode* leaf = leaf_by_utf16(m_root, units, before);
    uint64_t rest = units - before.utf16;
    size_t i = 0;
    while (i < leaf->text.size()) {
        uint32_t len = utf8_len_of_lead(uint8_t(leaf->text[i]));
        uint32_t width = len == 4 ? 2 : 1;
        // An index between the two units of a pair stops at the character's start. In a, U+1F600,
        // b, unit 2 leaves rest 1 against width 2, giving byte 1.
        if (rest < width)
            break;
        rest -= width;
        i += len;
    }
    return before.bytes + i;
}

// Counts the breaks ahead of the offset. In a, CR, LF, b, offset 2 counts the CR but is moved back
// to row 0, while offset 3 is in row 1. The CR may also be the last byte of the previous leaf,
// which prev_cr reports.
uint64_t Rope::byte_to_row(uint64_t byte) const
{
    if (!m_root)
        return 0;
    byte = std::min(byte, len_bytes());
    TextSummary before;
    const RopeNode* leaf = leaf_by_bytes(m_root, byte, before);
    size_t local = floor_boundary(leaf->text, size_t(byte - before.bytes));
    bool prev_cr = before.bytes > 0 && before.ends_cr;
    uint64_t row = before.breaks + count_breaks(leaf->text, local, prev_cr);
    // A pair's CR was counted; an offset between it and its LF still belongs to the row the pair ends.
    bool cr_before = local > 0 ? leaf->text[local - 1] == '\r' : prev_cr;
    if (cr_before && local < leaf->text.size() && leaf->text[local] == '\n')
        --row;
    return row;
}

uint64_t Rope::row_to_byte(uint64_t row) const
{
    if (!m_root || row == 0)
        return 0;
    // Row n starts right after the n-th break, so a row past the last one is clamped to the start
    // of the last row.
    row = std::min(row, line_breaks());
    TextSummary before;
    const RopeNode* leaf = leaf_by_breaks(m_root, row, before);
    uint64_t need = row - before.breaks;
    bool prev_cr = before.bytes > 0 && before.ends_cr;
    const std::string& t = leaf->text;
    for (size_t i = 0; i < t.size();) {
        size_t len = utf8_len_of_lead(uint8_t(t[i]));
        bool brk;
        if (t[i] == '\n')
            brk = !(i == 0 ? prev_cr : t[i - 1] == '\r');
        else
            brk = is_lead_break(t.data() + i, t.size() - i);
        i += len;
        if (brk && --need == 0) {
            uint64_t end = before.bytes + i;
            if (t[i - 1] == '\r') {
                // A CR that ends its leaf may have its LF at the start of the next one, so that
                // byte is fetched through the tree. At the end of the text byte_at returns
                // nullopt, which compares unequal to LF.
                bool lf_next = i < t.size() ? t[i] == '\n' : byte_at(end) == uint8_t('\n');
                if (lf_next)
                    ++end;
            }
            return end;
        }
    }
    fatal("rope break count out of step with its chunks");
}

std::optional<uint8_t> Rope::byte_at(uint64_t byte) const
{
    if (byte >= len_bytes())
        return std::nullopt;
    TextSummary before;
    const RopeNode* leaf = leaf_by_bytes(m_root, byte, before);
    return uint8_t(leaf->text[size_t(byte - before.bytes)]);
}

std::optional<char32_t> Rope::char_at(uint64_t byte) const
{
    if (byte >= len_bytes())
        return std::nullopt;
    TextSummary before;
    const RopeNode* leaf = leaf_by_bytes(m_root, byte, before);
    size_t local = floor_boundary(leaf->text, size_t(byte - before.bytes));
    return decode_utf8(leaf->text.data() + local);
}

std::optional<char32_t> Rope::char_before(uint64_t byte) const
{
    uint64_t at = floor_char_boundary(byte);
    if (at == 0)
        return std::nullopt;
    // One byte before a boundary lies inside the previous character or on its single byte, and
    // flooring finds its start.
    return char_at(floor_char_boundary(at - 1));
}

std::string Rope::slice(uint64_t start, uint64_t end) const
{
    // Both ends move back to a character start: a start inside a character includes it whole, an
    // end inside one leaves it out.
    start = floor_char_boundary(start);
    end = floor_char_boundary(end);
    std::string out;
    if (end <= start)
        return out;
    out.reserve(size_t(end - start));
    for (RopeCursor c(*this, start); c.valid() && c.chunk_start() < end; c.next_chunk()) {
        std::string_view chunk = c.chunk();
        uint64_t from = std::max(start, c.chunk_start()) - c.chunk_start();
        uint64_t to = std::min<uint64_t>(end - c.chunk_start(), chunk.size());
        out.append(chunk.substr(size_t(from), size_t(to - from)));
    }
    return out;
}

Rope Rope::subrope(uint64_t start, uint64_t end) const
{
    start = floor_char_boundary(start);
    end = floor_char_boundary(end);
    if (end <= start)
        return Rope();
    return Rope(normalize(slice_node(m_root, start, end)).leak());
}

// The result includes the row's own break. A row past the end yields the last row, as row_to_byte
// clamps.
std::string Rope::row_slice(uint64_t row) const
{
    uint64_t start = row_to_byte(row);
    uint64_t end = row + 1 < row_count() ? row_to_byte(row + 1) : len_bytes();
    return slice(start, end);
}

std::string Rope::to_string() const { return slice(0, len_bytes()); }

void Rope::replace(uint64_t start, uint64_t end, std::string_view text)
{
    start = floor_char_boundary(start);
    // An end before start turns the call into an insertion at start. Both offsets must be floored
    // before m_root is taken away below, since flooring reads the tree.
    end = std::max(start, floor_char_boundary(end));
    if (start == end && text.empty())
        return;
    // Holding the old root until the function returns keeps its leaves alive, so text may even be
    // a view into this rope's own chunk.
    Ref root = Ref::adopt(std::exchange(m_root, nullptr));
    uint64_t len = root ? root->sum.bytes : 0;
    Ref left = start > 0 ? slice_node(root.get(), 0, start) : Ref();
    Ref right = end < len ? slice_node(root.get(), end, len) : Ref();
    Ref middle = is_valid_utf8(text) ? build(text) : build(sanitize_utf8(text));
    m_root = normalize(concat(concat(left, middle), right)).leak();
}

void Rope::insert(uint64_t char_index, std::string_view text)
{
    uint64_t at = char_to_byte(char_index);
    replace(at, at, text);
}

void Rope::remove(uint64_t char_start, uint64_t char_end)
{
    if (char_end <= char_start)
        return;
    replace(char_to_byte(char_start), char_to_byte(char_end), {});
}

void Rope::append(const Rope& other)
{
    Ref root = Ref::adopt(std::exchange(m_root, nullptr));
    m_root = normalize(concat(root, Ref::share(other.m_root))).leak();
}

// No reference is taken here, so the rope must keep this tree alive while the cursor is in use.
RopeCursor::RopeCursor(const Rope& rope, uint64_t byte) : m_root(rope.m_root) { seek(byte); }

// Fills m_path from the root down to the leaf: the node, the index of the child taken and the
// node's first byte. Depth 0 marks a cursor without a position, as on an empty rope. An offset
// past the end goes to the end of the last leaf.
void RopeCursor::seek(uint64_t byte)
{
    m_depth = 0;
    if (!m_root)
        return;
    byte = std::min(byte, m_root->sum.bytes);
    const RopeNode* node = m_root;
    uint64_t start = 0;
    while (node->height > 0) {
        uint64_t off = start;
        uint32_t i = 0;
        for (; i + 1 < node->count; ++i) {
            uint64_t kb = node->kids[i]->sum.bytes;
            if (byte < off + kb)
                break;
            off += kb;
        }
        // Leaves room for the leaf entry added after the loop. next_chunk and prev_chunk need no
        // such check, because leaves share one depth and the path keeps its length.
        check(m_depth + 1 < max_depth, "rope deeper than its cursor");
        m_path[m_depth++] = { node, i, start };
        node = node->kids[i];
        start = off;
    }
    m_path[m_depth++] = { node, 0, start };
}

// Needs a cursor with a position: at depth 0 the index would wrap around.
std::string_view RopeCursor::chunk() const { return m_path[m_depth - 1].node->text; }
uint64_t RopeCursor::chunk_start() const { return m_path[m_depth - 1].start; }

bool RopeCursor::next_chunk()
{
    if (m_depth == 0)
        return false;
    uint64_t start = chunk_start() + chunk().size();
    // Starts at the leaf's parent and climbs while the path is already at a last child. A tree of
    // a single leaf starts at -1 and ends at once; after that the cursor needs a new seek.
    int k = int(m_depth) - 2;
    while (k >= 0 && m_path[k].index + 1 >= m_path[k].node->count)
        --k;
    if (k < 0) {
        m_depth = 0;
        return false;
    }
    ++m_path[k].index;
    const RopeNode* node = m_path[k].node->kids[m_path[k].index];
    m_depth = uint32_t(k) + 1;
    while (node->height > 0) {
        m_path[m_depth++] = { node, 0, start };
        node = node->kids[0];
    }
    m_path[m_depth++] = { node, 0, start };
    return true;
}

bool RopeCursor::prev_chunk()
{
    if (m_depth == 0)
        return false;
    uint64_t end = chunk_start();
    int k = int(m_depth) - 2;
    while (k >= 0 && m_path[k].index == 0)
        --k;
    if (k < 0) {
        m_depth = 0;
        return false;
    }
    --m_path[k].index;
    const RopeNode* node = m_path[k].node->kids[m_path[k].index];
    uint64_t start = end - node->sum.bytes;
    m_depth = uint32_t(k) + 1;
    while (node->height > 0) {
        uint32_t last = node->count - 1;
        m_path[m_depth++] = { node, last, start };
        // Skips the bytes ahead of the last child. If the leaf just left starts at 3000, a
        // preceding subtree of 2000 bytes starts at 1000, and its last child of 900 bytes at 1000
        // + 2000 - 900 = 2100.
        start += node->sum.bytes - node->kids[last]->sum.bytes;
        node = node->kids[last];
    }
    m_path[m_depth++] = { node, 0, start };
    return true;
}

RopeChars::RopeChars(const Rope& rope, uint64_t byte)
    : m_cursor(rope, byte), m_offset(rope.floor_char_boundary(byte)), m_len(rope.len_bytes())
{
}

std::optional<char32_t> RopeChars::next()
{
    if (m_offset >= m_len)
        return std::nullopt;
    // The cursor is moved on lazily, when a character is asked for beyond its chunk. The offset is
    // below m_len, so there is a later chunk to reach.
    while (m_offset >= m_cursor.chunk_start() + m_cursor.chunk().size())
        m_cursor.next_chunk();
    while (m_offset < m_cursor.chunk_start())
        m_cursor.prev_chunk();
    const char* p = m_cursor.chunk().data() + (m_offset - m_cursor.chunk_start());
    char32_t c = decode_utf8(p);
    m_offset += utf8_len_of_lead(uint8_t(*p));
    return c;
}

std::optional<char32_t> RopeChars::prev()
{
    if (m_offset == 0)
        return std::nullopt;
    // The byte before the offset belongs to the wanted character, possibly in the previous leaf.
    // From there the walk back to the lead byte stays within the chunk.
    uint64_t target = m_offset - 1;
    while (target < m_cursor.chunk_start())
        m_cursor.prev_chunk();
    while (target >= m_cursor.chunk_start() + m_cursor.chunk().size())
        m_cursor.next_chunk();
    std::string_view chunk = m_cursor.chunk();
    size_t local = size_t(target - m_cursor.chunk_start());
    while (local > 0 && is_utf8_continuation(uint8_t(chunk[local])))
        --local;
    m_offset = m_cursor.chunk_start() + local;
    return decode_utf8(chunk.data() + local);
}

// The result counts bytes and may end inside a character: C3 A9 against C3 A8 gives 1. Callers
// that need a character boundary must floor it.
uint64_t common_prefix(const Rope& a, const Rope& b)
{
    uint64_t limit = std::min(a.len_bytes(), b.len_bytes());
    if (a.same_tree(b) || limit == 0)
        return limit;
    RopeCursor ca(a, 0);
    RopeCursor cb(b, 0);
    uint64_t pos = 0;
    while (pos < limit) {
        // The largest subtree both ropes hold at this offset is equal by identity: skip it whole.
        const RopeNode* shared = nullptr;
        // The outer loop runs from the root down, so the first match is the largest. Both nodes
        // must start exactly at pos; otherwise the same node would stand for different offsets.
        for (uint32_t i = 0; i < ca.m_depth && !shared; ++i) {
            if (ca.m_path[i].start != pos)
                continue;
            for (uint32_t j = 0; j < cb.m_depth; ++j) {
                if (cb.m_path[j].start == pos && cb.m_path[j].node == ca.m_path[i].node) {
                    shared = ca.m_path[i].node;
                    break;
                }
            }
        }
        if (shared) {
            pos += shared->sum.bytes;
            if (pos >= limit)
                return limit;
            ca.seek(pos);
            cb.seek(pos);
            continue;
        }
        std::string_view ta = ca.chunk().substr(size_t(pos - ca.chunk_start()));
        std::string_view tb = cb.chunk().substr(size_t(pos - cb.chunk_start()));
        size_t n = size_t(std::min<uint64_t>({ ta.size(), tb.size(), limit - pos }));
        for (size_t i = 0; i < n; ++i) {
            if (ta[i] != tb[i])
                return pos + i;
        }
        pos += n;
        if (pos >= limit)
            break;
        // Chunk edges need not line up in the two ropes, so each cursor moves on when its own
        // chunk is used up.
        if (pos >= ca.chunk_start() + ca.chunk().size())
            ca.next_chunk();
        if (pos >= cb.chunk_start() + cb.chunk().size())
            cb.next_chunk();
    }
    return limit;
}

// The limit lets a caller keep the suffix from overlapping a prefix already found. For aaa and aa
// the prefix is 2 and an unlimited suffix also 2, more than aa holds; passing the 0 bytes left
// avoids that.
uint64_t common_suffix(const Rope& a, const Rope& b, uint64_t limit)
{
    uint64_t la = a.len_bytes();
    uint64_t lb = b.len_bytes();
    limit = std::min({ limit, la, lb });
    if (a.same_tree(b) || limit == 0)
        return limit;
    RopeCursor ca(a, la - 1);
    RopeCursor cb(b, lb - 1);
    uint64_t m = 0;
    while (m < limit) {
        const RopeNode* shared = nullptr;
        for (uint32_t i = 0; i < ca.m_depth && !shared; ++i) {
            // Working backwards, a shared subtree counts when it ends at the current point in both
            // ropes, so ends are compared rather than starts.
            if (ca.m_path[i].start + ca.m_path[i].node->sum.bytes != la - m)
                continue;
            for (uint32_t j = 0; j < cb.m_depth; ++j) {
                if (cb.m_path[j].node == ca.m_path[i].node && cb.m_path[j].start + cb.m_path[j].node->sum.bytes == lb - m) {
                    shared = ca.m_path[i].node;
                    break;
                }
            }
        }
        if (shared) {
            m += shared->sum.bytes;
            // The limit can fall inside a shared subtree, so the result is capped here.
            if (m >= limit)
                return limit;
            // Seeks to the last byte not yet compared. Without the - 1, an offset on a leaf edge
            // would land in the leaf after it, which has already been matched.
            ca.seek(la - m - 1);
            cb.seek(lb - m - 1);
            continue;
        }
        std::string_view ta = ca.chunk().substr(0, size_t(la - m - ca.chunk_start()));
        std::string_view tb = cb.chunk().substr(0, size_t(lb - m - cb.chunk_start()));
        size_t n = size_t(std::min<uint64_t>({ ta.size(), tb.size(), limit - m }));
        for (size_t i = 0; i < n; ++i) {
            if (ta[ta.size() - 1 - i] != tb[tb.size() - 1 - i])
                return m + i;
        }
        m += n;
        if (m >= limit)
            break;
        if (la - m <= ca.chunk_start())
            ca.prev_chunk();
        if (lb - m <= cb.chunk_start())
            cb.prev_chunk();
    }
    return limit;
}

} // namespace vh::primitives
