// The escape-sequence parser: the DEC/ANSI state machine (VT500 model, as described by Paul Williams)
// with UTF-8 decoding in the ground state. It owns no terminal state; actions go to a Dispatch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vh::term {

// Limits that keep hostile input from growing memory; each sequence beyond them is ignored, not truncated.
inline constexpr size_t max_params = 32;          // xterm accepts 30; 32 leaves room for colon sub-parameters
inline constexpr uint16_t max_param_value = 65535; // larger values saturate
inline constexpr size_t max_intermediates = 2;
inline constexpr size_t max_osc_bytes = 1 << 20;   // OSC 52 of a large copy still fits
inline constexpr size_t max_dcs_bytes = 1 << 16;

// CSI/DCS parameters; a parameter given with ':' separators is one group of sub-parameters.
class Params {
public:
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // Value of parameter i, or `fallback` when it is absent or 0 (the usual "default" rule).
    uint16_t get(size_t i, uint16_t fallback) const { return i < m_count && m_values[i] != 0 ? m_values[i] : fallback; }
    // Raw value (0 when absent).
    uint16_t raw(size_t i) const { return i < m_count ? m_values[i] : 0; }
    // True when parameter i was followed by ':' (the next value is its sub-parameter).
    bool has_sub(size_t i) const { return i < m_count && m_sub[i]; }

    void clear() { m_count = 0; m_current = 0; m_has_current = false; m_overflow = false; }
    void push_digit(uint8_t d);
    void next(bool colon);
    void finish();
    bool overflow() const { return m_overflow; }
    // Takes digits and separators from [p, end); returns where it stopped.
    const uint8_t* consume(const uint8_t* p, const uint8_t* end)
    {
        uint32_t cur = m_current;
        bool has = m_has_current;
        while (p < end) {
            const uint8_t b = *p;
            if (uint8_t(b - '0') <= 9) {
                cur = cur * 10 + uint32_t(b - '0');
                if (cur > max_param_value)
                    cur = max_param_value;
                has = true;
            } else if (b == ';' || b == ':') {
                m_current = cur;
                next(b == ':');
                cur = 0;
                has = true;
            } else {
                break;
            }
            ++p;
        }
        m_current = cur;
        m_has_current = has;
        return p;
    }

private:
    std::array<uint16_t, max_params> m_values{};
    std::array<bool, max_params> m_sub{};
    size_t m_count = 0;
    uint32_t m_current = 0;
    bool m_has_current = false;
    bool m_overflow = false;
};

struct Intermediates {
    std::array<uint8_t, max_intermediates> bytes{};
    uint8_t count = 0;
    uint8_t operator[](size_t i) const { return i < count ? bytes[i] : 0; }
    bool empty() const { return count == 0; }
};

// Receives the parser's actions. `print_ascii` gets runs of printable ASCII (the common case), `print`
// single decoded characters; C0 and C1 controls arrive through `execute`.
class Dispatch {
public:
    virtual ~Dispatch() = default;
    virtual void print_ascii(const uint8_t* bytes, size_t n) = 0;
    virtual void print(char32_t c) = 0;
    virtual void execute(uint32_t control) = 0;
    virtual void csi_dispatch(const Params& params, const Intermediates& im, uint8_t private_marker, uint8_t final) = 0;
    virtual void esc_dispatch(const Intermediates& im, uint8_t final) = 0;
    // The whole OSC string (without ESC ] and terminator); bell tells which terminator ended it.
    virtual void osc_dispatch(std::string_view data, bool bell_terminated) = 0;
    virtual void dcs_hook(const Params& params, const Intermediates& im, uint8_t private_marker, uint8_t final) = 0;
    virtual void dcs_put(uint8_t byte) = 0;
    virtual void dcs_unhook() = 0;
    // Checked after each dispatch: when true the parser returns early so the caller can react
    // (a synchronized update has just begun).
    virtual bool wants_pause() const { return false; }
};

class Parser {
public:
    enum class State : uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        DcsEntry,
        DcsParam,
        DcsIntermediate,
        DcsPassthrough,
        DcsIgnore,
        OscString,
        SosPmApcString,
    };

    // Feeds bytes; returns how many were consumed (all of them unless the dispatch asked to pause).
    size_t advance(Dispatch& d, std::span<const uint8_t> bytes);
    State state() const { return m_state; }

private:
    void byte(Dispatch& d, uint8_t b);
    void code_point(Dispatch& d, uint32_t cp);
    void control(Dispatch& d, uint32_t c); // C0/C1 arriving in any state
    void enter(State s);
    void collect(uint8_t b);
    void end_string(Dispatch& d, bool bell);
    void utf8_byte(Dispatch& d, uint8_t b);
    size_t decode_utf8(const uint8_t* p, const uint8_t* end);

    State m_state = State::Ground;
    Params m_params;
    Intermediates m_im;
    uint8_t m_private = 0;
    bool m_im_overflow = false;
    std::string m_osc;
    bool m_osc_overflow = false;
    size_t m_dcs_len = 0;
    bool m_dcs_escape = false; // an ESC ended a DCS string: ESC \ (ST) completes it, anything else aborts it
    bool m_pause = false;
    // UTF-8 decoder state.
    uint32_t m_cp = 0;
    uint8_t m_need = 0;
    uint8_t m_seen = 0;
    uint32_t m_min = 0;
    char32_t m_decoded = 0;
};

} // namespace vh::term
