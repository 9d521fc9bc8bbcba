// Input dispatch: hit-testing against the last frame, capture and bubble phases, clicks, focus and tab order, key
// bindings with contexts, actions along the focused path, interceptors and observers.
#include "ui/keymap.h"
#include "ui/private/window_state.h"

#include "base/log.h"

#include <algorithm>
#include <cctype>

namespace vh::ui {

// ---- keystrokes --------------------------------------------------------------------------------------------

namespace {
// ASCII-style lowering, byte by byte. The cast to unsigned char is required: std::tolower is
// undefined for negative values, which a plain char holding a UTF-8 byte can have.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Decides whether parse accepts a key name that has already been lowered. The checks run from
// specific to general, and their order matters: the named list has to be searched before the
// f-number branch, because "function" also starts with f and would be turned down there.
bool is_known_key(const std::string& k)
{
    static const char* named[] = { "space", "enter", "tab", "escape", "backspace", "delete", "insert", "home", "end",
                                   "pageup", "pagedown", "up", "down", "left", "right", "scrolllock", "printscreen",
                                   "pause", "menu", "capslock", "numlock", "shift", "control", "alt", "function",
                                   "platform" };
    // A single byte passes whatever it is, so letters, digits and punctuation need no table.
    if (k.size() == 1)
        return true;
    for (auto* n : named)
        if (k == n)
            return true;
    // Function keys: f followed by digits alone, from 1 to 35. "f12" runs 0, 1, 12 and is
    // accepted; "f0" and "f36" fall outside the range, and "foo" fails at its first letter.
    if (k.size() >= 2 && k[0] == 'f') {
        int n = 0;
        for (size_t i = 1; i < k.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(k[i])))
                return false;
            n = n * 10 + (k[i] - '0');
        }
        return n >= 1 && n <= 35;
    }
    // One non-ASCII character (a symbol from another layout).
    return static_cast<unsigned char>(k[0]) >= 0x80 && k.size() <= 4;
}
} // namespace

// Turns text such as "ctrl-shift-p" into a Keystroke. The text is cut at the dashes, the last part
// is the key and those before it must be modifiers. Modifier and key names are matched without
// regard to case. Any part that isn't recognised makes the whole parse fail, so no half-read
// keystroke is returned.
vh::Result<Keystroke> Keystroke::parse(std::string_view source)
{
    if (source.empty())
        return vh::fail("empty keystroke", vh::ErrorKind::Parse);
    // Sequences of keys are refused here with a message of their own, since the dash splitting
    // below would otherwise report them as an unknown key.
    if (source.find(' ') != std::string_view::npos)
        return vh::fail("\"" + std::string(source) + "\" is more than one keystroke", vh::ErrorKind::Parse);
    Keystroke ks;
    // Split on '-', but a trailing "-" after a separator is the minus key ("ctrl--").
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < source.size()) {
        size_t dash = source.find('-', start);
        // A dash found right at the start of a part has no text before it, so it must be the key
        // itself. For "ctrl--" the first part ends at index 4, start becomes 5, the dash there is
        // pushed as "-" and start moves to 7, past the end. The step of two also skips a separator
        // that might follow.
        if (dash == start) { // a '-' key
            parts.push_back("-");
            start = dash + 2;
            continue;
        }
        if (dash == std::string_view::npos) {
            parts.emplace_back(source.substr(start));
            break;
        }
        // With text ending in one dash, such as "ctrl-", start now equals the length and the loop
        // ends. The last part is then "ctrl", which later fails as an unknown key.
        parts.emplace_back(source.substr(start, dash - start));
        start = dash + 1;
    }
    if (parts.empty())
        return vh::fail("no key in \"" + std::string(source) + "\"", vh::ErrorKind::Parse);
    // The bound is written i + 1 < size so that the last part, the key, is left out. "secondary"
    // means control here, and "cmd", "super" and "win" all set the platform modifier.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string m = lower(parts[i]);
        if (m == "ctrl" || m == "control" || m == "secondary")
            ks.modifiers.control = true;
        else if (m == "alt")
            ks.modifiers.alt = true;
        else if (m == "shift")
            ks.modifiers.shift = true;
        else if (m == "fn")
            ks.modifiers.function = true;
        else if (m == "cmd" || m == "super" || m == "win" || m == "platform")
            ks.modifiers.platform = true;
        else
            return vh::fail("unknown modifier \"" + parts[i] + "\" in \"" + std::string(source) + "\"",
                            vh::ErrorKind::Parse);
    }
    // One-character keys are kept apart from names because their case carries meaning: "A" becomes
    // "a" with shift, while "Enter" is merely another spelling of "enter". A non-ASCII character
    // takes the first branch, as its UTF-8 form has several bytes.
    std::string key = parts.back();
    if (key.size() > 1)
        key = lower(key);
    else if (std::isupper(static_cast<unsigned char>(key[0]))) {
        key = lower(key);
        ks.modifiers.shift = true;
    }
    if (!is_known_key(key))
        return vh::fail("unknown key \"" + parts.back() + "\" in \"" + std::string(source) + "\"", vh::ErrorKind::Parse);
    ks.key = key;
    // A binding on a shifted symbol is typed with shift held ("secondary-}" is ctrl+shift+]).
    static const std::string shifted = "~!@#$%^&*()_+{}|:\"<>?";
    if (key.size() == 1 && shifted.find(key[0]) != std::string::npos)
        ks.modifiers.shift = true;
    return ks;
}

// The modifiers come out in a fixed order, whatever order they were typed in, so "shift-ctrl-a"
// prints as "ctrl-shift-a". The words used are among those that parse accepts, which lets the
// result be parsed again.
std::string Keystroke::to_string() const
{
    std::string out;
    if (modifiers.control)
        out += "ctrl-";
    if (modifiers.alt)
        out += "alt-";
    if (modifiers.shift)
        out += "shift-";
    if (modifiers.platform)
        out += "platform-";
    if (modifiers.function)
        out += "fn-";
    return out + key;
}

// Counts consecutive presses for double and triple clicks. A press is compared with the one just
// before it, not with the first of the run, so a run may last longer than interval_ms in total as
// long as no single gap does. Another button, a distance over max_distance on either axis or a
// longer pause starts again at 1.
int ClickCounter::press(MouseButton button, Point position, long long now_ms)
{
    Point d = position - m_position;
    bool near = std::abs(d.x) <= max_distance && std::abs(d.y) <= max_distance;
    if (m_button == button && near && now_ms - m_time <= interval_ms)
        ++m_count;
    else
        m_count = 1;
    // Stored for a press that restarts the count too, since that press is the first of a possible
    // new run.
    m_button = button;
    m_position = position;
    m_time = now_ms;
    return m_count;
}

// ---- contexts and predicates ---------------------------------------------------------------------------------

KeyContext KeyContext::parse(std::string_view source)
{
    KeyContext c;
    size_t i = 0;
    while (i < source.size()) {
        while (i < source.size() && source[i] == ' ')
            ++i;
        size_t j = i;
        while (j < source.size() && source[j] != ' ')
            ++j;
        if (j > i)
            c.identifiers.emplace_back(source.substr(i, j - i));
        i = j;
    }
    return c;
}

bool KeyContext::contains(std::string_view id) const
{
    return std::find(identifiers.begin(), identifiers.end(), id) != identifiers.end();
}

namespace {
// Recursive descent over the predicate text. disjunction calls conjunction, which calls primary,
// so "!" binds tightest, then "&&", then "||": "a || b && c" becomes Or(a, And(b, c)). A null
// result means failure, with the reason left in error. The parser views the source text without
// copying it, so that text must outlive it.
struct PredicateParser {
    std::string_view s;
    size_t i { 0 };
    std::string error;

    void skip()
    {
        while (i < s.size() && s[i] == ' ')
            ++i;
    }
    std::shared_ptr<KeyBindingContextPredicate> primary()
    {
        skip();
        if (i >= s.size()) {
            error = "expected an identifier";
            return nullptr;
        }
        // The operand is a primary, not a whole expression, so "!a && b" reads as (!a) && b.
        // Negating more takes parentheses.
        if (s[i] == '!') {
            ++i;
            auto inner = primary();
            if (!inner)
                return nullptr;
            auto p = std::make_shared<KeyBindingContextPredicate>();
            p->kind = KeyBindingContextPredicate::Kind::Not;
            p->left = inner;
            return p;
        }
        // Parentheses start again at the loosest level, which is what lets "||" stand inside "&&".
        if (s[i] == '(') {
            ++i;
            auto inner = disjunction();
            skip();
            // A failure inside the parentheses has already set its message, and that one is kept;
            // "missing )" is used when the inner part was fine but its end was not.
            if (!inner || i >= s.size() || s[i] != ')') {
                if (error.empty())
                    error = "missing )";
                return nullptr;
            }
            ++i;
            return inner;
        }
        size_t j = i;
        // Letters, digits, "_" and "-" make up an identifier, so "file-tree" is one name.
        while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '-'))
            ++j;
        if (j == i) {
            error = "unexpected \"" + std::string(1, s[i]) + "\"";
            return nullptr;
        }
        // The kind is not set here: this relies on a new predicate starting out as an Identifier.
        auto p = std::make_shared<KeyBindingContextPredicate>();
        p->identifier = std::string(s.substr(i, j - i));
        i = j;
        return p;
    }
    // Left-associative runs of `op` over operands parsed by `operand`.
    using Operand = std::shared_ptr<KeyBindingContextPredicate> (PredicateParser::*)();
    // Shared by both operator levels, which differ in the operator text, the node kind and the
    // parser for their operands. "a && b && c" is built as And(And(a, b), c). Text after an
    // operand that is not op ends the run and is left for the caller, which may find its own
    // operator or a closing parenthesis there.
    std::shared_ptr<KeyBindingContextPredicate> binary(std::string_view op, KeyBindingContextPredicate::Kind kind,
                                                       Operand operand)
    {
        auto left = (this->*operand)();
        while (left) {
            skip();
            // skip leaves i at most at the end of the text, where substr gives an empty view
            // rather than throwing, so the comparison simply fails there.
            if (s.substr(i, op.size()) != op)
                break;
            i += op.size();
            // Once the operator has been read an operand has to follow, so "a &&" fails instead of
            // giving back a.
            auto right = (this->*operand)();
            if (!right)
                return nullptr;
            auto p = std::make_shared<KeyBindingContextPredicate>();
            p->kind = kind;
            p->left = left;
            p->right = right;
            left = p;
        }
        return left;
    }
    std::shared_ptr<KeyBindingContextPredicate> conjunction()
    {
        return binary("&&", KeyBindingContextPredicate::Kind::And, &PredicateParser::primary);
    }
    std::shared_ptr<KeyBindingContextPredicate> disjunction()
    {
        return binary("||", KeyBindingContextPredicate::Kind::Or, &PredicateParser::conjunction);
    }
};

bool any_context(const std::vector<KeyContext>& path, const std::string& id)
{
    for (auto& c : path)
        if (c.contains(id))
            return true;
    return false;
}
} // namespace

vh::Result<std::shared_ptr<const KeyBindingContextPredicate>> KeyBindingContextPredicate::parse(std::string_view source)
{
    // Parsed predicates are shared: every binding with the same text uses one.
    static std::unordered_map<std::string, std::shared_ptr<const KeyBindingContextPredicate>> cache;
    // The cache is keyed by the exact text, so "a&&b" and "a && b" are stored apart. Failures are
    // not stored and are parsed anew, with their message, each time.
    if (auto it = cache.find(std::string(source)); it != cache.end())
        return it->second;
    PredicateParser p { source, 0, {} };
    auto result = p.disjunction();
    p.skip();
    // The grammar stops at the first thing it cannot use. Without this check "a b" would pass as
    // the predicate a; with it, the error names "b" as unexpected.
    if (result && p.i < source.size())
        p.error = "unexpected \"" + std::string(source.substr(p.i)) + "\"";
    if (!result || !p.error.empty())
        return vh::fail("bad context predicate \"" + std::string(source) + "\": " + p.error, vh::ErrorKind::Parse);
    std::shared_ptr<const KeyBindingContextPredicate> shared = result;
    cache.emplace(std::string(source), shared);
    return shared;
}

// Identifiers are looked up anywhere on the path, so "Pane && Editor" holds when the two sit on
// different levels. A Not is true when its operand matches on no level at all. The children are
// dereferenced unchecked: Not needs left, And and Or need both, as the parser builds them.
bool KeyBindingContextPredicate::eval(const std::vector<KeyContext>& path) const
{
    switch (kind) {
    case Kind::Identifier: return any_context(path, identifier);
    case Kind::Not: return !left->eval(path);
    case Kind::And: return left->eval(path) && right->eval(path);
    case Kind::Or: return left->eval(path) || right->eval(path);
    }
    return false;
}

// Tells Keymap::match how close to the focus a predicate matched, counting from 1 at the root. On
// the path Workspace, Pane, Editor, "Workspace" gives 1 and "Editor" gives 3. Absence has no place
// on the path, so a Not counts as 0, the same as a binding without a predicate; "Editor && !Menu"
// still gives 3.
size_t KeyBindingContextPredicate::depth(const std::vector<KeyContext>& path) const
{
    switch (kind) {
    case Kind::Identifier:
        // Runs from the deepest context upwards, so a name that occurs on several levels counts at
        // its deepest one. The loop keeps i one above the index, which avoids an unsigned wrap
        // below zero.
        for (size_t i = path.size(); i > 0; --i)
            if (path[i - 1].contains(identifier))
                return i;
        return 0;
    case Kind::Not: return 0;
    case Kind::And:
    case Kind::Or: return std::max(left->depth(path), right->depth(path));
    }
    return 0;
}

// Never throws for bad text: the message goes into error, and Keymap::add leaves such a binding
// out. When both the keystroke and the predicate are bad, the predicate's message replaces the
// other.
KeyBinding::KeyBinding(std::string_view keystroke_text, std::unique_ptr<Action> a, std::optional<std::string_view> pred)
    : action(std::move(a))
{
    auto ks = Keystroke::parse(keystroke_text);
    if (ks)
        keystroke = *ks;
    else
        error = ks.error().to_string();
    if (pred) {
        auto p = KeyBindingContextPredicate::parse(*pred);
        if (p)
            predicate = *p;
        else
            error = p.error().to_string();
    }
}

// The action is owned by one binding, so a copy needs its own clone. The predicate is immutable
// and shared, so copying the pointer is enough.
KeyBinding::KeyBinding(const KeyBinding& o)
    : keystroke(o.keystroke), action(o.action ? o.action->clone() : nullptr), predicate(o.predicate), error(o.error)
{
}

// Appends in the order given, and that order carries meaning, because match lets the later of two
// equally deep bindings win. A binding with an error is logged and dropped, and the others still
// go in.
void Keymap::add(std::vector<KeyBinding> bindings)
{
    for (auto& b : bindings) {
        if (b.error) {
            vh::log::warn("ui::keymap", "skipping key binding: {}", *b.error);
            continue;
        }
        m_bindings.push_back(std::move(b));
    }
}

// Finds the keys for an action by value, through equals, in the order they were added. The
// pointers refer to elements of m_bindings, so they must not be kept beyond the next add or clear.
std::vector<const KeyBinding*> Keymap::bindings_for_action(const Action& action) const
{
    std::vector<const KeyBinding*> out;
    for (auto& b : m_bindings)
        if (b.action && b.action->equals(action))
            out.push_back(&b);
    return out;
}

// Picks one binding for a key, or null. A binding on "Editor" at depth 3 beats an unconditional
// one at depth 0 even if it was added first. The returned pointer is good until the keymap
// changes, which is why dispatch_key clones the action before running it.
const KeyBinding* Keymap::match(const Keystroke& keystroke, const std::vector<KeyContext>& path) const
{
    const KeyBinding* best = nullptr;
    size_t best_depth = 0;
    for (auto& b : m_bindings) {
        if (!b.keystroke.matches(keystroke))
            continue;
        size_t depth = 0;
        if (b.predicate) {
            if (!b.predicate->eval(path))
                continue;
            depth = b.predicate->depth(path);
        }
        // Deeper contexts win; at equal depth the later binding wins.
        if (!best || depth >= best_depth) {
            // The test above uses >= and not >, which is what lets a later binding override an
            // earlier one with the same key and context.
            best = &b;
            best_depth = depth;
        }
    }
    return best;
}

// ---- actions ---------------------------------------------------------------------------------------------------

ActionRegistry& ActionRegistry::instance()
{
    // Built on the first call, so code that runs during static initialization can already use it,
    // whatever the order of the source files.
    static ActionRegistry registry;
    return registry;
}

// The first registration of a name stays; a repeat is ignored together with its aliases.
void ActionRegistry::add(std::string name, std::type_index type, std::unique_ptr<Action> (*build)(),
                         std::vector<std::string> aliases)
{
    for (auto& e : m_entries)
        if (e.name == name)
            return;
    m_entries.push_back({ name, type, build });
    // Aliases point to their entry by index, which stays right when m_entries grows and moves its
    // elements.
    for (auto& a : aliases)
        m_aliases.emplace_back(std::move(a), m_entries.size() - 1);
}

// Makes a new action for a name. Names are searched before aliases, so an alias that equals a real
// name never hides it. The caller owns the result.
vh::Result<std::unique_ptr<Action>> ActionRegistry::build(std::string_view name, std::string_view) const
{
    for (auto& e : m_entries)
        if (e.name == name)
            return e.build();
    for (auto& [alias, index] : m_aliases)
        if (alias == name)
            return m_entries[index].build();
    return vh::fail("no action named \"" + std::string(name) + "\"", vh::ErrorKind::NotFound);
}

// Counts aliases as well, since it asks build. Each question creates an action and throws it away.
bool ActionRegistry::is_registered(std::string_view name) const { return build(name).has_value(); }

// Registered names in order of registration; aliases are not listed.
std::vector<std::string> ActionRegistry::names() const
{
    std::vector<std::string> out;
    for (auto& e : m_entries)
        out.push_back(e.name);
    return out;
}

// ---- App: keymap, interceptors, observers, menus ---------------------------------------------------------------

namespace {
// The two tags carry no data. Their typeid is the key under which subscribers are added and
// dispatch_key delivers.
struct InterceptTag {};
struct ObserveTag {};
// Lives on the stack of dispatch_key for the length of one delivery and is shared by all
// interceptors, so stop, once set by one of them, is seen by the next.
struct InterceptPayload {
    const KeyDownEvent* event;
    Window* window;
    bool stop { false };
};
// Like the intercept payload, valid during the delivery alone. action is null when no action took
// the key.
struct ObservePayload {
    const Keystroke* keystroke;
    const Action* action;
    Window* window;
};
} // namespace

void App::bind_keys(std::vector<KeyBinding> bindings)
{
    m_state->keymap.add(std::move(bindings));
    refresh_windows();
}

void App::clear_key_bindings() { m_state->keymap.clear(); }
const Keymap& App::keymap() const { return m_state->keymap; }
std::vector<const KeyBinding*> App::bindings_for_action(const Action& action) const
{
    return m_state->keymap.bindings_for_action(action);
}

Subscription App::intercept_keystrokes(UniqueFunction<bool(const KeyDownEvent&, Window&, App&)> fn)
{
    // The number and the tag here must equal those in the deliver call of dispatch_key, or the
    // interceptor is never reached.
    return Subscription(link(), add_subscription(detail::SubscriptionKind::Global, 1, typeid(InterceptTag), 0,
                                                 [fn = std::move(fn)](App& app, void* payload) mutable {
                                                     auto* p = static_cast<InterceptPayload*>(payload);
                                                     // The callback says false to stop the key. After
                                                     // that the remaining interceptors are passed over,
                                                     // and dispatch_key runs neither bindings nor
                                                     // listeners.
                                                     if (!p->stop && !fn(*p->event, *p->window, app))
                                                         p->stop = true;
                                                     return true;
                                                 }));
}

Subscription App::observe_keystrokes(UniqueFunction<void(const Keystroke&, const Action*, Window&, App&)> fn)
{
    return Subscription(link(), add_subscription(detail::SubscriptionKind::Global, 2, typeid(ObserveTag), 0,
                                                 [fn = std::move(fn)](App& app, void* payload) mutable {
                                                     auto* p = static_cast<ObservePayload*>(payload);
                                                     fn(*p->keystroke, p->action, *p->window, app);
                                                     return true;
                                                 }));
}

namespace {
// The global handlers only; a window's dispatch reaches them after its own path and has been observed already.
bool deliver_global_action(App& app, const Action& action)
{
    // A refusing gate makes the action count as unhandled. It guards the global handlers alone:
    // listeners along a window's focused path have had their turn before this is reached.
    if (const auto& gate = app.state().action_gate; gate && !gate(action, app))
        return false;
    detail::ActionPayload payload { &action };
    app.update([&](App& a) { a.deliver(detail::SubscriptionKind::Global, 3, action.type(), &payload); });
    return payload.handled;
}
} // namespace

// For an action sent without a window, which is why the observer gets null in that place. The
// observer is told first, so it also hears of actions that the gate then refuses or nobody
// handles.
bool App::dispatch_global_action(const Action& action)
{
    if (m_state->action_observer)
        m_state->action_observer(action, nullptr);
    return deliver_global_action(*this, action);
}

void App::set_action_gate(std::function<bool(const Action&, App&)> gate) { m_state->action_gate = std::move(gate); }

void App::set_menus(std::vector<Menu> menus) { m_state->menus = std::move(menus); }
const std::vector<Menu>& App::menus() const { return m_state->menus; }

// ---- focus handles ---------------------------------------------------------------------------------------------

FocusHandle FocusHandle::create()
{
    // One counter serves all windows, so a focus id is unique in the program. The first handle
    // gets 1, and ids are not reused.
    static FocusId next = 0;
    return FocusHandle(std::make_shared<State>(State { ++next }));
}

void FocusHandle::focus(Window& window) const { window.focus(*this); }
bool FocusHandle::is_focused(const Window& window) const { return window.is_focused(id()); }
bool FocusHandle::contains_focused(const Window& window) const { return window.contains_focused(id()); }
// Sends an action as if this handle had the focus. Window::dispatch_action finds its listeners
// through the focused path, so the focus is moved here first and then given back to the handle
// that had it. focus_id may refuse the move, for instance inside an inert subtree; the action then
// travels along the path of the old focus.
void FocusHandle::dispatch_action(const Action& action, Window& window) const
{
    auto previous = window.focused();
    window.focus_id(id());
    window.dispatch_action(action);
    if (previous)
        window.focus_id(*previous);
}
WeakFocusHandle FocusHandle::downgrade() const { return WeakFocusHandle(m_state); }

// ---- window dispatch -------------------------------------------------------------------------------------------

namespace {
using detail::WindowState;

// Node indices from the root to the focused element's node (last frame).
std::vector<int> focus_path(const WindowState& s)
{
    std::vector<int> path;
    if (!s.focus)
        return path;
    int node = -1;
    for (auto& [id, n] : s.focusables_prev)
        if (id == *s.focus)
            node = n;
    for (; node >= 0; node = s.nodes_prev[size_t(node)].parent)
        path.push_back(node);
    std::reverse(path.begin(), path.end());
    return path;
}

// Nodes without a focus handle are left out. The last id is still the focused one, because
// focus_path ends at the node that registered it.
std::vector<FocusId> focus_ids_on_path(const WindowState& s, const std::vector<int>& path)
{
    std::vector<FocusId> out;
    for (int n : path)
        if (auto& fh = s.nodes_prev[size_t(n)].interactivity->focus_handle)
            out.push_back(fh->id());
    return out;
}

// Sets bit 62 on the window id, so that focus subscriptions get keys apart from plain ids under
// the same Observe kind. Subscribing and delivering must both go through this function.
uint64_t focus_key(uint64_t window_id) { return (1ull << 62) | window_id; }

// Focus ids from the root down to the focused element, before and after a change, so back() is the
// focused one. Its typeid also serves as the event type of the subscription.
struct FocusChange {
    std::vector<FocusId> before, after;
};

// Focus and Blur concern the handle itself, FocusIn and FocusOut the handle or anything within it.
// Moving between two children of a panel therefore gives the panel neither FocusIn nor FocusOut.
enum class FocusEventKind { Focus, Blur, FocusIn, FocusOut };
} // namespace

// Listeners are added to the frame being built, while dispatch reads the list of the last frame.
void Window::add_window_listener(std::type_index type,
                                 UniqueFunction<void(const InputEvent&, DispatchPhase, Window&, App&)> fn)
{
    m_state->window_listeners.emplace_back(type, std::move(fn));
}

// Sets a flag that the dispatch loops test as they move from one element or window listener to the
// next. Listeners of the same kind on one element run together, so the others on that element
// still hear the event.
void Window::stop_propagation() { m_state->propagate_event = false; }
// Chiefly needed in action listeners, where dispatch_action clears the flag before the call and
// takes silence as "handled". Events start out propagating.
void Window::propagate() { m_state->propagate_event = true; }
void Window::prevent_default() { m_state->default_prevented = true; }
bool Window::default_prevented() const { return m_state->default_prevented; }
Modifiers Window::modifiers() const { return m_state->modifiers; }
bool Window::last_input_was_keyboard() const { return m_state->last_input_keyboard; }

void Window::register_interactivity(Interactivity* interactivity, std::optional<Hitbox> hitbox, const GlobalElementId& id,
                                   Bounds bounds)
{
    // Inside an inert subtree no pointer listener hears anything, not even presses elsewhere.
    if (m_state->inert_depth > 0)
        return;
    // This key ties an element to itself across frames: presses, pending clicks, drags and
    // tooltips are remembered by it. An element without an id is known by its place, such as
    // "@12", so it keeps its identity as long as the same number of targets is registered before
    // it.
    std::string key = id.path.empty() ? "@" + std::to_string(m_state->targets.size()) : id.to_string();
    m_state->targets.push_back({ interactivity, hitbox, std::move(key), bounds });
}

// Adds a node to the tree that keys and actions travel through, as a child of the innermost open
// node; -1 marks a root. The interactivity is kept as a bare pointer and read again during
// dispatch, so it must live as long as its frame is in use.
void Window::push_dispatch_node(Interactivity* interactivity)
{
    auto& s = *m_state;
    int parent = s.node_stack.empty() ? -1 : s.node_stack.back();
    s.nodes.push_back({ parent, interactivity });
    int index = int(s.nodes.size() - 1);
    s.node_stack.push_back(index);
    if (interactivity->focus_handle) {
        // Focusables in an inert subtree are still recorded, so the focused path can be found, but
        // they are noted as inert and never become tab stops. The inert state is read at this
        // moment, so push_inert has to come before the nodes it covers.
        s.focusables.emplace_back(interactivity->focus_handle->id(), index);
        if (s.inert_depth > 0)
            s.inert_focusables.insert(interactivity->focus_handle->id());
        else if (interactivity->focus_handle->is_tab_stop())
            s.tab_stops.emplace_back(interactivity->focus_handle->tab_index_value(), interactivity->focus_handle->id());
    }
}

// Needs a matching push_dispatch_node; popping an empty stack is undefined.
void Window::pop_dispatch_node() { m_state->node_stack.pop_back(); }

// Inert and concealed are depth counters rather than flags, so nested subtrees work: leaving the
// inner one does not end the outer. Pushes and pops must balance.
void Window::push_inert() { ++m_state->inert_depth; }
void Window::pop_inert() { --m_state->inert_depth; }
void Window::push_concealed() { ++m_state->concealed_depth; }
void Window::pop_concealed() { --m_state->concealed_depth; }

// Combines two frames. An element already drawn in the current frame is judged by that frame, one
// not reached yet by the last. Without the middle step, an element that was inert in the last
// frame could not take the focus while the frame that frees it is drawn.
bool Window::is_inert(FocusId id) const
{
    const auto& s = *m_state;
    if (s.inert_focusables.count(id))
        return true;
    // Drawn already in the frame being built: that frame's answer, not the last one's.
    if (s.drawing)
        for (auto& [drawn, _] : s.focusables)
            if (drawn == id)
                return false;
    return s.inert_focusables_prev.count(id) > 0;
}

// The contexts along the focused path, root first, as KeyBindingContextPredicate::depth expects.
// Nodes without a context leave no gap, so depth counts contexts and not nodes.
std::vector<KeyContext> Window::context_stack() const
{
    std::vector<KeyContext> out;
    for (int n : focus_path(*m_state))
        if (auto& kc = m_state->nodes_prev[size_t(n)].interactivity->key_context)
            out.push_back(*kc);
    return out;
}

void Window::focus(const FocusHandle& handle) { focus_id(handle.id()); }

namespace {
// Tells the focus subscribers how the focused path changed since they last heard, once the update that changed it
// has ended. Every change of one update is told as one: a press that drops the focus on the background and gives
// it to the element under the pointer tells that element nothing when it held the focus already, and tells an
// element newly focused that it gained it.
void notify_focus_change(App& a, uint64_t wid)
{
    // Looked up by id because the window may have been closed between the focus change and this
    // deferred call.
    Window* w = a.window_by_id(wid);
    if (!w)
        return;
    auto& s = w->state();
    // Several changes in one update queue several calls. The first reports the whole change and
    // the others return here, as does the first when the focus has come back to where it was.
    if (s.focus_notified == s.focus)
        return;
    FocusChange change;
    {
        // focus_path reads s.focus, so the old focus is put in its place for a moment to get the
        // old path. Both paths are worked out on the last frame.
        auto saved = s.focus;
        s.focus = s.focus_notified;
        change.before = focus_ids_on_path(s, focus_path(s));
        // The old element may be missing from the last frame. Its path is then just its own id, so
        // on_blur still fires, while its ancestors cannot be told.
        if (change.before.empty() && s.focus)
            change.before = { *s.focus };
        s.focus = saved;
        change.after = focus_ids_on_path(s, focus_path(s));
        if (change.after.empty() && s.focus)
            change.after = { *s.focus };
    }
    // Recorded before the delivery, so that a subscriber that moves the focus again starts a new
    // change, measured from this one.
    s.focus_notified = s.focus;
    a.deliver(detail::SubscriptionKind::Observe, focus_key(wid), typeid(FocusChange), &change);
}
} // namespace

// Focusing the element that has the focus already, an inert one, or any while focus is not allowed
// does nothing. Otherwise the focus changes at once, but subscribers hear of it later through
// notify_focus_change. The id is also kept in reveal_focus, which wants_focus_revealed answers
// from.
void Window::focus_id(FocusId id)
{
    if (!m_state->focus_allowed || m_state->focus == id || is_inert(id))
        return;
    m_state->focus = id;
    m_state->reveal_focus = id;
    refresh();
    // Captures the window's id and not this, since the window may be gone when the call runs.
    app().defer([wid = this->id()](App& a) { notify_focus_change(a, wid); });
}

void Window::blur()
{
    if (!m_state->focus_allowed || !m_state->focus)
        return;
    m_state->focus.reset();
    refresh();
    app().defer([wid = this->id()](App& a) { notify_focus_change(a, wid); });
}

std::optional<FocusId> Window::focused() const { return m_state->focus; }
bool Window::is_focused(FocusId id) const { return m_state->focus == id; }

// The first test answers for the handle itself even before it has been drawn. Containing another
// element can be told from the last frame alone.
bool Window::contains_focused(FocusId id) const
{
    if (m_state->focus == id)
        return true;
    auto ids = focus_ids_on_path(*m_state, focus_path(*m_state));
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

namespace {
// Sorts by tab index. The sort is stable, so equal indices keep the order in which they were
// drawn: (1, A), (0, B), (1, C) gives B, A, C.
std::vector<FocusId> ordered_tab_stops(const WindowState& s)
{
    auto stops = s.tab_stops_prev;
    std::stable_sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<FocusId> out;
    for (auto& [_, id] : stops)
        out.push_back(id);
    return out;
}
} // namespace

void Window::focus_next()
{
    auto stops = ordered_tab_stops(*m_state);
    if (stops.empty())
        return;
    auto it = m_state->focus ? std::find(stops.begin(), stops.end(), *m_state->focus) : stops.end();
    // When the focus is on no tab stop the first one is taken. Otherwise the step wraps: from the
    // last of three stops, (2 + 1) % 3 is 0.
    size_t next = it == stops.end() ? 0 : (size_t(it - stops.begin()) + 1) % stops.size();
    focus_id(stops[next]);
}

void Window::focus_prev()
{
    auto stops = ordered_tab_stops(*m_state);
    if (stops.empty())
        return;
    auto it = m_state->focus ? std::find(stops.begin(), stops.end(), *m_state->focus) : stops.end();
    // Adding the size before subtracting keeps the unsigned value from going below zero: from the
    // first of three stops, (0 + 3 - 1) % 3 is 2. Without a current stop the last one is taken.
    size_t prev = it == stops.end() ? stops.size() - 1 : (size_t(it - stops.begin()) + stops.size() - 1) % stops.size();
    focus_id(stops[prev]);
}

bool Window::is_rendered(const FocusHandle& handle) const { return is_rendered(handle.id()); }

// Answers for the last frame, inert elements included.
bool Window::is_rendered(FocusId id) const
{
    for (auto& [drawn, _] : m_state->focusables_prev)
        if (drawn == id)
            return true;
    return false;
}

// While focus is not allowed both focus_id and blur do nothing, so the present focus is kept
// rather than dropped.
void Window::set_allows_focus(bool allows) { m_state->focus_allowed = allows; }

// True for the newly focused element until its bounds have been reported. The focus is compared as
// well, because reveal_focus keeps its value when the window is blurred.
bool Window::wants_focus_revealed(FocusId id) const
{
    return m_state->reveal_focus == id && m_state->focus == id && !m_state->reveal_bounds;
}
void Window::report_focus_bounds(Bounds bounds) { m_state->reveal_bounds = bounds; }
std::optional<Bounds> Window::focus_bounds_to_reveal() const { return m_state->reveal_bounds; }
// Keeps reported bounds right when the content they were measured in is moved by delta. The size
// stays, and without a report nothing happens.
void Window::shift_focus_bounds(Point delta)
{
    if (m_state->reveal_bounds)
        m_state->reveal_bounds->origin = m_state->reveal_bounds->origin + delta;
}

namespace {
// The four public on_ methods end up here. A subscription hears all focus changes of its window
// and picks out those that concern its handle by comparing the paths before and after.
Subscription focus_subscription(Window& w, FocusId handle, FocusEventKind kind, UniqueFunction<void(Window&, App&)> fn)
{
    App& app = w.app();
    uint64_t wid = w.id();
    return Subscription(app.link(), app.add_subscription(detail::SubscriptionKind::Observe, focus_key(wid), typeid(FocusChange), 0,
                                                         [wid, handle, kind, fn = std::move(fn)](App& a, void* payload) mutable {
                                                             auto* c = static_cast<FocusChange*>(payload);
                                                             auto in = [](const std::vector<FocusId>& v, FocusId id) {
                                                                 return std::find(v.begin(), v.end(), id) != v.end();
                                                             };
                                                             // The last id is the focused element. When the focus
                                                             // moves from a child to the panel around it, the
                                                             // panel gets Focus, but no FocusIn, since it was on
                                                             // the path before.
                                                             bool was = !c->before.empty() && c->before.back() == handle;
                                                             bool is = !c->after.empty() && c->after.back() == handle;
                                                             bool fire = false;
                                                             switch (kind) {
                                                             case FocusEventKind::Focus: fire = is && !was; break;
                                                             case FocusEventKind::Blur: fire = was && !is; break;
                                                             case FocusEventKind::FocusIn: fire = in(c->after, handle) && !in(c->before, handle); break;
                                                             case FocusEventKind::FocusOut: fire = in(c->before, handle) && !in(c->after, handle); break;
                                                             }
                                                             if (fire)
                                                                 if (Window* win = a.window_by_id(wid))
                                                                     fn(*win, a);
                                                             return true;
                                                         }));
}
} // namespace

Subscription Window::on_focus(const FocusHandle& h, UniqueFunction<void(Window&, App&)> fn)
{
    return focus_subscription(*this, h.id(), FocusEventKind::Focus, std::move(fn));
}
Subscription Window::on_blur(const FocusHandle& h, UniqueFunction<void(Window&, App&)> fn)
{
    return focus_subscription(*this, h.id(), FocusEventKind::Blur, std::move(fn));
}
Subscription Window::on_focus_in(const FocusHandle& h, UniqueFunction<void(Window&, App&)> fn)
{
    return focus_subscription(*this, h.id(), FocusEventKind::FocusIn, std::move(fn));
}
Subscription Window::on_focus_out(const FocusHandle& h, UniqueFunction<void(Window&, App&)> fn)
{
    return focus_subscription(*this, h.id(), FocusEventKind::FocusOut, std::move(fn));
}

// Offers an action to the focused path: capture listeners from the root down, then ordinary ones
// from the focused element up, then the global handlers. The first listener that keeps the action
// ends the search. With no focus the path is empty and the action goes straight to the global
// handlers.
bool Window::dispatch_action(const Action& action)
{
    auto& s = *m_state;
    App& a = app();
    if (a.state().action_observer)
        a.state().action_observer(action, this);
    auto path = focus_path(s);
    bool handled = false;
    a.update([&](App& app) {
        // Runs the listeners of one node that match the action's type and tells whether one of
        // them took it. An action is taken by default, the reverse of events, so a listener has to
        // call propagate() to pass it on, even to the next listener of the same node.
        auto call = [&](std::vector<std::pair<std::type_index, ActionListener>>& listeners) {
            for (auto& [type, fn] : listeners) {
                if (type != action.type())
                    continue;
                s.propagate_event = false; // handled unless the listener calls propagate()
                fn(action, *this, app);
                if (!s.propagate_event) {
                    handled = true;
                    return true;
                }
            }
            return false;
        };
        for (int n : path)
            if (call(s.nodes_prev[size_t(n)].interactivity->capture_actions))
                return;
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            if (call(s.nodes_prev[size_t(*it)].interactivity->actions))
                return;
    });
    if (handled)
        return true;
    return deliver_global_action(a, action);
}

// The press is counted before the event goes out, so the second press of a double click already
// arrives with a count of 2.
bool Window::dispatch_mouse_press(MouseButton button, Point position, Modifiers modifiers)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    int count = m_state->clicks.press(button, position, ms);
    return dispatch_event(MouseDownEvent { button, position, modifiers, count });
}

// A release changes no count; it reports what the counter holds for this button.
bool Window::dispatch_mouse_release(MouseButton button, Point position, Modifiers modifiers)
{
    return dispatch_event(MouseUpEvent { button, position, modifiers, m_state->clicks.count_of(button) });
}

namespace {
template<typename E>
Point position_of(const E& e)
{
    return e.position;
}
} // namespace

namespace {
// What a left click on a window control area of our own titlebar does.
void perform_window_control(Window& window, WindowControlArea area)
{
    switch (area) {
    case WindowControlArea::Min: window.minimize(); break;
    case WindowControlArea::Max: window.zoom(); break;
    case WindowControlArea::Close: window.request_close_later(); break;
    case WindowControlArea::Drag: break; // moves on the press
    }
}
} // namespace

// Hitboxes are matched to targets first, because s.pressed holds the targets' keys and not hitbox
// ids. An element without an active style is never put into s.pressed, so this is false for it
// even while the button is down on it.
bool Window::is_pressed(HitboxId id) const
{
    auto& s = *m_state;
    if (s.pressed.empty())
        return false;
    // Painting reads the targets of the frame being drawn; between frames the last frame's.
    const auto& targets = s.drawing ? s.targets : s.targets_prev;
    for (auto& t : targets)
        if (t.hitbox && t.hitbox->id == id)
            return s.pressed.count(t.id) > 0;
    return false;
}

// Compares the tooltip elements now under the pointer with those remembered from the last call and
// tells the tooltip layer the difference. It runs with false when the hover changes between
// frames; with true it also hands over the bounds of all tooltip elements of the new frame, to be
// confirmed against the pointer.
void Window::sync_tooltips(bool frame_drawn)
{
    auto& s = *m_state;
    if (s.closed)
        return;
    std::unordered_set<std::string> over;
    std::vector<TooltipRequest> entered;
    std::vector<Bounds> drawn;
    for (auto& t : s.targets_prev) {
        if (!t.interactivity->tooltip || !t.hitbox)
            continue;
        if (frame_drawn)
            drawn.push_back(t.hitbox->bounds);
        // The insert also removes duplicates: a key that occurs on two targets starts one hover,
        // not two.
        if (!s.hovered.count(t.hitbox->id.value) || !over.insert(t.id).second)
            continue;
        if (!s.tooltip_hovered.count(t.id))
            entered.push_back({ t.hitbox->bounds, t.interactivity->tooltip, t.interactivity->tooltip_delay });
    }
    // Moving from A to B leaves B in over, one new request for B and a count of 1 for A. The count
    // has to be taken before tooltip_hovered is overwritten.
    size_t left = 0;
    for (auto& id : s.tooltip_hovered)
        if (!over.count(id))
            ++left;
    // Updated before looking for the layer, so the record follows the pointer even when no layer
    // is set and no old hover is reported later.
    s.tooltip_hovered = std::move(over);
    if (!left && entered.empty() && drawn.empty())
        return;
    App& a = app();
    auto* g = a.try_global<TooltipLayerGlobal>();
    if (!g || !g->layer)
        return;
    TooltipLayer& layer = *g->layer;
    Point pointer = s.mouse;
    // Leaving first: moving straight from one element to the next ends one hover and starts the other.
    a.update([&](App& app) {
        for (size_t i = 0; i < left; ++i)
            layer.hover_end(*this, app);
        for (auto& request : entered)
            layer.hover_start(std::move(request), *this, app);
        for (Bounds b : drawn)
            layer.confirm_hover(b, pointer, *this, app);
    });
}

bool Window::dispatch_event(const InputEvent& event)
{
    auto& s = *m_state;
    // Keys go along the last frame's focus path, and a field registers its input handler when it is drawn: a key
    // pressed after a focus change but before the next frame (a fast typist after Tab, keys typed as a new tab
    // opens, a busy machine) would miss the newly focused element, so that frame is drawn first.
    if (std::holds_alternative<KeyDownEvent>(event) && s.focus != s.focus_drawn)
        draw();
    App& a = app();
    // Both flags belong to one event, so what a listener did to the previous one must not carry
    // over.
    s.propagate_event = true;
    s.default_prevented = false;
    bool handled = false;

    auto update_hover = [&](Point p) {
        // The position is stored even when the hover stays the same, since the tooltips read it
        // after a frame too.
        s.mouse = p;
        // As the frame's own hover: the topmost layer under the pointer takes it (hit_test.h), so a listener of
        // what lies beneath (a window listener that asks whether its hitbox is hovered) hears nothing of it.
        std::unordered_set<uint32_t> hovered = detail::hit_test(s.hitboxes_prev, s.hit_layers_prev, p);
        if (hovered != s.hovered) {
            // The old set is copied and s.hovered replaced before any listener runs, so a listener
            // that asks about the hover gets the new answer. Elements whose state did not change
            // hear nothing.
            auto before = s.hovered;
            s.hovered = hovered;
            refresh();
            for (auto& t : s.targets_prev) {
                if (!t.hitbox || t.interactivity->hover.empty())
                    continue;
                bool was = before.count(t.hitbox->id.value), is = hovered.count(t.hitbox->id.value);
                if (was != is)
                    for (auto& fn : t.interactivity->hover)
                        fn(is, *this, a);
            }
            sync_tooltips(false);
        }
    };
    auto is_hovered_target = [&](const detail::WindowState::MouseTarget& t) {
        return t.hitbox && s.hovered.count(t.hitbox->id.value);
    };
    // Capture runs in the order of registration, bubble in reverse. The flag is tested before each
    // listener, so stopping takes effect at once.
    auto window_listeners = [&](DispatchPhase phase, std::type_index type) {
        auto& list = s.window_listeners_prev;
        if (phase == DispatchPhase::Capture) {
            for (size_t i = 0; i < list.size() && s.propagate_event; ++i)
                if (list[i].first == type)
                    list[i].second(event, phase, *this, a);
        } else {
            for (size_t i = list.size(); i > 0 && s.propagate_event; --i)
                if (list[i - 1].first == type)
                    list[i - 1].second(event, phase, *this, a);
        }
    };

    // A left press makes the hovered elements active and hides the tooltip of the element under it.
    auto press_left = [&](App& app) {
        bool tooltip = false;
        for (auto& t : s.targets_prev) {
            if (!is_hovered_target(t))
                continue;
            // insert tells whether the element was newly pressed, so a repeated press does not ask
            // for another frame.
            if (t.interactivity->active_style && s.pressed.insert(t.id).second)
                refresh();
            tooltip = tooltip || t.interactivity->tooltip;
        }
        if (auto* g = app.try_global<TooltipLayerGlobal>(); tooltip && g && g->layer)
            g->layer->hide(*this, app);
    };

    a.update([&](App& app) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                std::type_index type = typeid(E);
                // Keys go by focus and not by pointer, so they leave for dispatch_key, which runs
                // its own capture and bubble phases.
                if constexpr (std::is_same_v<E, KeyDownEvent> || std::is_same_v<E, KeyUpEvent>) {
                    s.last_input_keyboard = true;
                    s.modifiers = e.keystroke.modifiers;
                    handled = dispatch_key(e, app);
                    return;
                } else if constexpr (std::is_same_v<E, ModifiersChangedEvent>) {
                    s.modifiers = e.modifiers;
                    window_listeners(DispatchPhase::Capture, type);
                    // A change of modifiers has no position, so the elements hear it whether
                    // hovered or not, topmost first. The flag is tested between elements.
                    for (auto it = s.targets_prev.rbegin(); it != s.targets_prev.rend() && s.propagate_event; ++it)
                        for (auto& fn : it->interactivity->modifiers_changed)
                            fn(e, *this, app);
                    window_listeners(DispatchPhase::Bubble, type);
                    return;
                } else {
                    s.last_input_keyboard = false;
                    s.modifiers = e.modifiers;
                    if constexpr (std::is_same_v<E, MouseExitEvent>) {
                        // A point far outside stands in for the missing position. No element is
                        // expected there, so the hovers end and their listeners and tooltips are
                        // told in the usual way.
                        update_hover({ -1e6f, -1e6f });
                        window_listeners(DispatchPhase::Capture, type);
                        window_listeners(DispatchPhase::Bubble, type);
                        return;
                    } else {
                        // Done before any listener runs, so a press is judged by what lies under
                        // its own position even if no move came before it.
                        update_hover(position_of(e));
                    }
                    if constexpr (std::is_same_v<E, MouseDownEvent>) {
                        if (e.button == MouseButton::Left)
                            press_left(app);
                    } else if constexpr (std::is_same_v<E, MouseUpEvent>) {
                        // A release anywhere ends the active styles.
                        if (e.button == MouseButton::Left && !s.pressed.empty()) {
                            s.pressed.clear();
                            refresh();
                        }
                    }
                    if constexpr (std::is_same_v<E, MouseMoveEvent>)
                        drag_moved(e, app);
                    if constexpr (std::is_same_v<E, MouseUpEvent>) {
                        // A release that ends a drag goes no further: listeners hear no mouse up
                        // and no click is made from it.
                        if (drag_released(app)) {
                            handled = true;
                            return;
                        }
                    }
                    // Capture: window listeners, then element capture listeners and the "outside" listeners.
                    window_listeners(DispatchPhase::Capture, type);
                    // Goes through the targets in the order they were registered, hovered or not,
                    // and listeners here do not set handled. "Outside" means not hovered: an
                    // element covered by a higher layer counts as outside when that layer is
                    // pressed, which suits a popup that closes on presses elsewhere.
                    for (auto& t : s.targets_prev) {
                        if (!s.propagate_event)
                            break;
                        auto& in = *t.interactivity;
                        if constexpr (std::is_same_v<E, MouseDownEvent>) {
                            for (auto& fn : in.capture_any_mouse_down)
                                fn(e, *this, app);
                            if (!is_hovered_target(t))
                                for (auto& fn : in.mouse_down_outside)
                                    fn(e, *this, app);
                        } else if constexpr (std::is_same_v<E, MouseUpEvent>) {
                            for (auto& fn : in.capture_any_mouse_up)
                                fn(e, *this, app);
                            if (!is_hovered_target(t))
                                for (auto& fn : in.mouse_up_outside)
                                    fn(e, *this, app);
                        }
                    }
                    // Bubble: topmost element first.
                    for (auto it = s.targets_prev.rbegin(); it != s.targets_prev.rend() && s.propagate_event; ++it) {
                        auto& t = *it;
                        auto& in = *t.interactivity;
                        if (!is_hovered_target(t))
                            continue;
                        if constexpr (std::is_same_v<E, MouseDownEvent>) {
                            // A listener without a button hears them all. Having a matching
                            // listener is enough to mark the event handled, whether or not it
                            // stops propagation.
                            for (auto& [button, fn] : in.mouse_down)
                                if (!button || *button == e.button) {
                                    fn(e, *this, app);
                                    handled = true;
                                }
                            // A click needs its press and its release on the same element, so the
                            // press is kept under the target's key, which outlasts a redraw in
                            // between. An element whose own press listener stops the event still
                            // gets here, while those beneath it do not.
                            if ((!in.click.empty() || in.window_control_area) && e.button == MouseButton::Left)
                                s.pending_clicks[t.id] = e;
                            if (in.window_control_area == WindowControlArea::Drag && e.button == MouseButton::Left) {
                                start_window_move();
                                handled = true;
                            }
                            // This merely notes a possible drag; drag_moved starts it once the
                            // pointer has gone far enough. The first source reached, the topmost
                            // one, keeps it. The offset is where in the element it was gripped: a
                            // press at (120, 60) on an element at (100, 50) gives (20, 10).
                            if (in.drag_source && e.button == MouseButton::Left && !s.pending_drag)
                                s.pending_drag = detail::WindowState::PendingDrag {
                                    t.id, e.position, e.position - (t.hitbox ? t.hitbox->bounds.origin : Point {}) };
                        } else if constexpr (std::is_same_v<E, MouseUpEvent>) {
                            for (auto& [button, fn] : in.mouse_up)
                                if (!button || *button == e.button) {
                                    fn(e, *this, app);
                                    handled = true;
                                }
                            auto pending = s.pending_clicks.find(t.id);
                            // Pressing on A and releasing on B finds no entry for B, so neither
                            // gets a click.
                            if (pending != s.pending_clicks.end() && e.button == MouseButton::Left) {
                                ClickEvent click { pending->second, e, false };
                                for (auto& fn : in.click)
                                    fn(click, *this, app);
                                if (in.window_control_area)
                                    perform_window_control(*this, *in.window_control_area);
                                handled = true;
                            }
                        } else if constexpr (std::is_same_v<E, MouseMoveEvent>) {
                            // Moves leave handled as it is, unlike presses, releases and
                            // scrolling.
                            for (auto& fn : in.mouse_move)
                                fn(e, *this, app);
                        } else if constexpr (std::is_same_v<E, ScrollWheelEvent>) {
                            for (auto& fn : in.scroll_wheel) {
                                fn(e, *this, app);
                                handled = true;
                            }
                        }
                    }
                    window_listeners(DispatchPhase::Bubble, type);
                    if constexpr (std::is_same_v<E, MouseUpEvent>) {
                        // Outside the bubble loop on purpose: a listener that stops the release
                        // must not leave a pending click or drag behind for the next one.
                        s.pending_clicks.clear();
                        s.pending_drag.reset();
                    }
                    // Default: a press focuses the topmost hovered element that tracks a focus handle.
                    if constexpr (std::is_same_v<E, MouseDownEvent>) {
                        // Comes last so that listeners had the chance to call prevent_default.
                        // Stopping propagation does not prevent it. Any mouse button focuses, and
                        // the search ends at the first match even if focus_id then refuses it.
                        if (!s.default_prevented) {
                            for (auto it = s.targets_prev.rbegin(); it != s.targets_prev.rend(); ++it)
                                if (it->interactivity->focus_handle && is_hovered_target(*it)) {
                                    focus(*it->interactivity->focus_handle);
                                    break;
                                }
                        }
                    }
                }
            },
            event);
    });
    return handled;
}

// The stages of a pressed key, in order: interceptors, the matching binding's action, capture and
// bubble listeners along the focused path, a keyboard click, text for the focused field, and the
// keystroke observers. A key handled by an action skips the listeners, the click and the text. One
// stopped by an interceptor is not even told to the observers.
bool Window::dispatch_key(const KeyDownEvent& e, App& app)
{
    auto& s = *m_state;
    // Interceptors see every key first and may stop it.
    InterceptPayload intercept { &e, this, false };
    app.deliver(detail::SubscriptionKind::Global, 1, typeid(InterceptTag), &intercept);
    if (intercept.stop)
        return true;

    auto path = focus_path(s);
    const Action* triggered = nullptr;
    bool handled = false;
    if (const KeyBinding* binding = app.keymap().match(e.keystroke, context_stack())) {
        // Cloned because the action's handler may change the keymap, which would leave binding
        // pointing at a freed element. The clone also has to live until the observers have seen
        // it.
        std::unique_ptr<Action> action = binding->action->clone();
        // An action nobody takes does not use up the key: it falls through and is treated as an
        // ordinary key, so it can still type text.
        if (dispatch_action(*action)) {
            handled = true;
            ObservePayload observed { &e.keystroke, action.get(), this };
            app.deliver(detail::SubscriptionKind::Global, 2, typeid(ObserveTag), &observed);
            return true;
        }
        (void)triggered;
    }
    // Reset because dispatch_action may have run and uses the same flag in the opposite sense,
    // clearing it before each listener.
    s.propagate_event = true;
    std::type_index type = typeid(KeyDownEvent);
    InputEvent event = e;
    for (size_t i = 0; i < s.window_listeners_prev.size() && s.propagate_event; ++i)
        if (s.window_listeners_prev[i].first == type)
            s.window_listeners_prev[i].second(event, DispatchPhase::Capture, *this, app);
    // Root first. The flag is tested between nodes, and a listener that merely runs marks the key
    // handled.
    for (int n : path) {
        if (!s.propagate_event)
            break;
        for (auto& fn : s.nodes_prev[size_t(n)].interactivity->capture_key_down) {
            fn(e, *this, app);
            handled = true;
        }
    }
    for (auto it = path.rbegin(); it != path.rend() && s.propagate_event; ++it)
        for (auto& fn : s.nodes_prev[size_t(*it)].interactivity->key_down) {
            fn(e, *this, app);
            handled = true;
        }
    for (size_t i = s.window_listeners_prev.size(); i > 0 && s.propagate_event; --i)
        if (s.window_listeners_prev[i - 1].first == type)
            s.window_listeners_prev[i - 1].second(event, DispatchPhase::Bubble, *this, app);
    // A keyboard click: Enter or Space on a focused element that takes clicks.
    bool clicked = false;
    // The modifiers must be empty, so ctrl-enter is no click. A key_down listener that stops the
    // key prevents the click as well.
    if (s.propagate_event && !path.empty() && !e.keystroke.modifiers.any()
        && (e.keystroke.key == "enter" || e.keystroke.key == "space")) {
        // The end of the path is the focused element. Its ancestors are not asked, so Enter within
        // a clickable panel does not click the panel.
        auto& in = *s.nodes_prev[size_t(path.back())].interactivity;
        if (!in.click.empty()) {
            ClickEvent click {};
            click.keyboard = true;
            for (auto& fn : in.click)
                fn(click, *this, app);
            // clicked keeps the Space that pressed a button from being typed as text too.
            handled = clicked = true;
        }
    }
    // A listener that merely heard the key leaves its text to the focused field; only stopping the key keeps it.
    if (s.propagate_event && !clicked && e.keystroke.key_char && insert_text_from_key(*e.keystroke.key_char))
        handled = true;
    // Keys that no action took are reported here with a null action. The branch above has already
    // reported the others and returned, so observers hear a key once.
    ObservePayload observed { &e.keystroke, nullptr, this };
    app.deliver(detail::SubscriptionKind::Global, 2, typeid(ObserveTag), &observed);
    return handled;
}

void Window::handle_input(const FocusHandle& focus, std::shared_ptr<InputHandler> handler)
{
    // The frame keeps the focused element's handler: one that registers whether or not it holds the focus (a
    // terminal drawn after a field of the title bar) must not take the typed text from the field.
    auto& in = m_state->input;
    // Otherwise the last handler to register stays, and input_handler later checks that it belongs
    // to the focus.
    if (in && in->first == m_state->focus && focus.id() != m_state->focus)
        return;
    in = { focus.id(), std::move(handler) };
}

// Gives the last frame's handler if it still belongs to the focused element. After a focus change
// it is null until the next frame, which is why dispatch_event draws before a key. The pointer is
// borrowed from input_prev.
InputHandler* Window::input_handler()
{
    auto& in = m_state->input_prev;
    if (!in || m_state->focus != in->first)
        return nullptr;
    return in->second.get();
}

// Types a key's text into the focused field. False, when there is no handler or it takes no text
// at the moment, leaves the key unhandled by this step.
bool Window::insert_text_from_key(const std::string& text)
{
    InputHandler* h = input_handler();
    if (!h || !h->accepts_text_input(*this, app()))
        return false;
    h->replace_text_in_range(std::nullopt, text, *this, app());
    return true;
}

// Applies one input method event: committed text first, then the new composition text. An event
// may carry both, as when typing on finishes one word and begins the next, so the order decides
// where the new composition goes.
void Window::dispatch_ime(const ImeEvent& e)
{
    InputHandler* h = input_handler();
    if (!h)
        return;
    App& a = app();
    // Keep the handler alive even if a callback replaces it.
    auto keep = m_state->input_prev->second;
    a.update([&](App& app) {
        auto marked = h->marked_text_range(*this, app);
        if (!e.commit.empty()) {
            // Committed text replaces the current composition if there is one. Otherwise a
            // replacement range, counted from the start of the selection, is used: with the
            // selection at 10, a replacement from 0 to 3 covers 10 to 13. Without either, the
            // handler gets no range and chooses the place.
            std::optional<Utf16Range> range = marked;
            if (!range && e.replacement) {
                auto sel = h->selected_text_range(*this, app);
                size_t base = sel ? sel->range.start : 0;
                range = Utf16Range { base + e.replacement->start, base + e.replacement->end };
            }
            h->replace_text_in_range(range, e.commit, *this, app);
            h->unmark_text(*this, app);
            // The composition has just been replaced by the commit, so its old range must not be
            // used again for the preedit below.
            marked.reset();
        }
        if (!e.preedit.empty()) {
            std::optional<Utf16Range> sub;
            if (e.preedit_cursor)
                sub = Utf16Range { *e.preedit_cursor, *e.preedit_cursor };
            h->replace_and_mark_text_in_range(marked, e.preedit, sub, *this, app);
        } else if (e.commit.empty() && marked) {
            // An event with no text at all cancels the composition: the marked text is removed.
            // With nothing marked there is nothing to do.
            h->replace_text_in_range(marked, "", *this, app);
            h->unmark_text(*this, app);
        }
    });
    refresh();
    if (m_state->platform)
        m_state->platform->input_method_changed();
}

bool Window::has_active_drag() const { return m_state->active_drag.has_value(); }

// Lets typed callers compare the type before they cast the value. Both pointers belong to the
// active drag and go bad when it ends; both are null without one.
std::pair<const void*, const std::type_index*> Window::active_drag_erased() const
{
    if (!m_state->active_drag)
        return { nullptr, nullptr };
    return { m_state->active_drag->value.get(), &m_state->active_drag->type };
}

// Ends the drag without a drop: no target is told.
void Window::stop_active_drag()
{
    if (!m_state->active_drag)
        return;
    m_state->active_drag.reset();
    refresh();
}

// Handles both halves of a drag: turning a pending one into an active one, and telling listeners
// about the movement. The move that starts a drag is itself reported to the listeners.
void Window::drag_moved(const MouseMoveEvent& e, App& app)
{
    auto& s = *m_state;
    if (s.pending_drag && e.pressed_button) {
        Point d = e.position - s.pending_drag->start;
        Interactivity* source = nullptr;
        // The source is found again by its key, since frames drawn since the press may have
        // replaced its interactivity. If it has gone, the pending drag is given up.
        for (auto& t : s.targets_prev)
            if (t.id == s.pending_drag->source_id && t.interactivity->drag_source)
                source = t.interactivity;
        if (!source)
            s.pending_drag.reset();
        else if (std::abs(d.x) > drag_threshold || std::abs(d.y) > drag_threshold) {
            auto& src = *source->drag_source;
            // Copied out before pending_drag is reset; the active drag and its preview both use
            // it.
            Point offset = s.pending_drag->offset;
            // Set before the preview is built, so the preview callback already sees the drag as
            // active. Distance is taken per axis and has to exceed drag_threshold, so a move of
            // exactly that much does not start a drag.
            s.active_drag = detail::WindowState::ActiveDrag { src.type, src.value, offset, AnyView() };
            s.active_drag->preview = src.preview(src.value.get(), offset, *this, app);
            s.pending_drag.reset();
        }
    }
    if (!s.active_drag)
        return;
    // Asked for on every move of a drag, as the preview goes with the pointer.
    refresh();
    // Held here: a listener may end the drag.
    std::type_index drag_type = s.active_drag->type;
    std::shared_ptr<void> drag_value = s.active_drag->value;
    // Elements hear the move whether or not the pointer is over them, if the type fits. They get
    // their own bounds to judge the position by.
    for (auto& t : s.targets_prev)
        for (auto& listener : t.interactivity->drag_move)
            if (listener.type == drag_type)
                listener.fn(e, t.bounds, drag_value.get(), *this, app);
}

// Called on any mouse release. True means that a drag was ended here, not that something accepted
// it, and it makes dispatch_event stop there.
bool Window::drag_released(App& app)
{
    auto& s = *m_state;
    if (!s.active_drag)
        return false;
    // Release anywhere ends the drag; a release no target takes cancels it.
    auto drag = std::move(*s.active_drag);
    // The drag is cleared before the drop is delivered, so on_drop finds no active drag and may
    // start something new. The local copy keeps the value alive until the delivery is over.
    s.active_drag.reset();
    s.pending_drag.reset();
    refresh();
    deliver_drop(drag.type, drag.value.get(), app);
    return true;
}

// Gives the value to the topmost hovered element that accepts it, and to that one alone. Types
// must match exactly. A can_drop that says no passes the search on to other targets, including
// those beneath.
bool Window::deliver_drop(std::type_index type, const void* value, App& app)
{
    auto& s = *m_state;
    for (auto it = s.targets_prev.rbegin(); it != s.targets_prev.rend(); ++it) {
        if (!it->hitbox || !s.hovered.count(it->hitbox->id.value))
            continue;
        auto& in = *it->interactivity;
        for (auto& target : in.drop_targets) {
            if (target.type != type)
                continue;
            if (in.can_drop && !in.can_drop(value, type))
                continue;
            target.on_drop(value, *this, app);
            return true;
        }
    }
    return false;
}

bool Window::dispatch_external_drop(Point position, std::vector<std::string> paths)
{
    // deliver_drop works from the hovered set, so a move to the drop position is sent first to
    // bring it up to date. It carries no pressed button, so it cannot start a pending drag.
    dispatch_event(MouseMoveEvent { position, std::nullopt, modifiers() });
    // Lives on the stack during the delivery, so a target has to copy the paths it wants to keep.
    ExternalPaths value { std::move(paths) };
    bool taken = false;
    app().update([&](App& a) { taken = deliver_drop(typeid(ExternalPaths), &value, a); });
    return taken;
}

// A released key is simpler: no interceptors, bindings, observers or capture phase, just the
// focused path from the inside out and then the window listeners in reverse. It follows the focus
// as it is now, so after a press that moved the focus another element hears the release.
bool Window::dispatch_key(const KeyUpEvent& e, App& app)
{
    auto& s = *m_state;
    auto path = focus_path(s);
    bool handled = false;
    for (auto it = path.rbegin(); it != path.rend() && s.propagate_event; ++it)
        for (auto& fn : s.nodes_prev[size_t(*it)].interactivity->key_up) {
            fn(e, *this, app);
            handled = true;
        }
    InputEvent event = e;
    for (size_t i = s.window_listeners_prev.size(); i > 0 && s.propagate_event; --i)
        if (s.window_listeners_prev[i - 1].first == typeid(KeyUpEvent))
            s.window_listeners_prev[i - 1].second(event, DispatchPhase::Bubble, *this, app);
    return handled;
}

} // namespace vh::ui
