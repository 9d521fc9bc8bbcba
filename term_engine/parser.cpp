/*
 * Turns a terminal's byte stream into calls on a Dispatch. advance() handles the common cases
 * itself and passes the remaining bytes to byte(), which treats string contents as raw bytes and
 * sends the rest through utf8_byte() to code_point(), where the state machine runs and control()
 * takes the characters that break into a sequence. State, parameters, intermediates, string buffer
 * and a half-read UTF-8 character live in members, so input may be split between calls at any
 * byte. The fast and byte-wise routes share these members and must agree on what each sequence
 * does.
 */
#include "term_engine/parser.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vh::term {

namespace {

// Lies above 0x9f, so code_point() treats it as a printable character: bad UTF-8 in the middle of
// an escape sequence abandons the sequence and prints this.
constexpr uint32_t replacement_char = 0xFFFD;
constexpr uint8_t esc = 0x1b;

// C0 controls that run in the middle of an escape sequence without ending it. CAN, SUB and ESC are
// left out because they change the state.
bool is_c0_executable(uint32_t c) { return c < 0x20 && c != 0x18 && c != 0x1a && c != esc; }

} // namespace

void Params::push_digit(uint8_t d)
{
    // Clamping at each digit also keeps the arithmetic in range: the largest intermediate value is
    // 65535 * 10 + 9 = 655359, far inside 32 bits. "70000" becomes 7000, then 70000, stored as
    // 65535.
    m_current = std::min<uint32_t>(m_current * 10 + d, max_param_value);
    m_has_current = true;
}

void Params::next(bool colon)
{
    // With 32 values stored, another one is dropped and only flagged; the callers test overflow()
    // before they dispatch, so the sequence has no effect.
    if (m_count >= max_params) {
        m_overflow = true;
    } else {
        m_values[m_count] = uint16_t(m_current);
        // The flag belongs to the value before the separator: in "38:5" it is set on 38, at index
        // 0.
        m_sub[m_count] = colon;
        ++m_count;
    }
    m_current = 0;
    m_has_current = true; // a separator always opens the next parameter, even an empty one
}

void Params::finish()
{
    // Nothing pending means no parameter: a bare "CSI m" ends with size 0, while "CSI 1;m" ends
    // with two values, 1 and 0. It also makes a second call harmless.
    if (!m_has_current)
        return;
    if (m_count >= max_params) {
        m_overflow = true;
    } else {
        m_values[m_count] = uint16_t(m_current);
        m_sub[m_count] = false;
        ++m_count;
    }
    m_current = 0;
    m_has_current = false;
}

// Switches state and resets what the new state collects. Ground resets neither parameters nor
// intermediates, which lets callers return to Ground first and dispatch afterwards with the values
// still in place.
void Parser::enter(State s)
{
    m_state = s;
    m_dcs_escape = false;
    switch (s) {
    case State::Escape:
    case State::CsiEntry:
    case State::DcsEntry:
        // CsiEntry and DcsEntry need this as much as Escape does, since a C1 control can enter
        // them directly from the middle of another sequence.
        m_params.clear();
        m_im = {};
        m_im_overflow = false;
        m_private = 0;
        break;
    case State::OscString:
        m_osc.clear();
        m_osc_overflow = false;
        break;
    default:
        break;
    }
}

void Parser::collect(uint8_t b)
{
    // A third intermediate is not stored; the flag makes the final byte drop the whole sequence.
    if (m_im.count < max_intermediates)
        m_im.bytes[m_im.count++] = b;
    else
        m_im_overflow = true;
}

namespace {

// End of the run of printable ASCII (0x20-0x7e) that starts at p.
const uint8_t* printable_run_end(const uint8_t* p, const uint8_t* end)
{
    // Runs of one (a character between two escape sequences) are common: no vector set-up for those.
    if (p == end || *p < 0x20 || *p >= 0x7f)
        return p;
#if defined(__SSE2__)
    // Sixteen bytes per step; bytes from 0x80 up compare as negative and so end the run too.
    const __m128i below = _mm_set1_epi8(0x1f);
    // As a signed byte 0x7f is the largest value, so "less than" excludes DEL and nothing else
    // that passed the lower bound.
    const __m128i above = _mm_set1_epi8(0x7f);
    // A full sixteen bytes must remain, or the load would read past the buffer; the loop at the
    // end takes the tail.
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
        const unsigned mask = unsigned(_mm_movemask_epi8(ok));
        // Bit n of the mask stands for byte n, so the count of trailing ones is the length of the
        // printable part. For "ab" followed by CR the low bits are 011 and the run ends at p + 2.
        if (mask != 0xffff)
            return p + std::countr_one(mask);
        p += 16;
    }
#endif
    while (p < end && *p >= 0x20 && *p < 0x7f)
        ++p;
    return p;
}

} // namespace

size_t Parser::advance(Dispatch& d, std::span<const uint8_t> bytes)
{
    const uint8_t* const begin = bytes.data();
    const uint8_t* p = begin;
    const uint8_t* const end = p + bytes.size();
    m_pause = false;
    while (p < end) {
        // Fast paths for what nearly all output is made of: printable ASCII, and CSI sequences with
        // numeric parameters (SGR, cursor moves). Everything else goes through the byte-wise machine.
        if (m_need == 0) {
            // The fast paths run only between characters. While a UTF-8 sequence is incomplete,
            // the next byte has to reach utf8_byte().
            if (m_state == State::Ground) {
                if (*p >= 0x20 && *p < 0x7f) {
                    const uint8_t* q = printable_run_end(p + 1, end);
                    d.print_ascii(p, size_t(q - p));
                    p = q;
                    continue;
                }
                // C0 controls (CR, LF, BS, TAB...) go straight to execute; CAN and SUB keep the machine.
                if (*p < 0x20 && *p != esc && *p != 0x18 && *p != 0x1a) {
                    d.execute(*p++);
                    continue;
                }
                if (*p == esc) {
                    enter(State::Escape);
                    ++p;
                    continue;
                }
                if (*p >= 0xc2) {
                    // A whole, valid UTF-8 sequence inside the buffer is decoded here; anything else
                    // (cut off, invalid, C1) takes the byte-wise decoder.
                    if (size_t len = decode_utf8(p, end); len != 0) {
                        p += len;
                        d.print(m_decoded);
                        continue;
                    }
                }
            } else if (m_state == State::Escape && *p == '[') {
                enter(State::CsiEntry);
                ++p;
                continue;
            } else if (m_state == State::CsiEntry || m_state == State::CsiParam) {
                // Resumes from the value pending in m_params, so "ESC [ 3" in one buffer and "8m"
                // in the next still give 38.
                const uint8_t* q = m_params.consume(p, end);
                if (q != p) {
                    m_state = State::CsiParam;
                    p = q;
                    if (p == end)
                        break;
                }
                // Private markers, intermediates and controls fail this test and go to byte()
                // below, after the digits before them have been stored.
                if (*p >= 0x40 && *p <= 0x7e) {
                    const uint8_t final = *p++;
                    // Must come before the overflow test, because storing the last value can
                    // itself overflow.
                    m_params.finish();
                    enter(State::Ground);
                    if (!m_params.overflow() && !m_im_overflow)
                        d.csi_dispatch(m_params, m_im, m_private, final);
                    // p is already past the final byte, so the returned count includes the
                    // sequence and the caller resumes right after it.
                    if (d.wants_pause())
                        break;
                    continue;
                }
            }
        }
        byte(d, *p++);
        if (m_pause)
            break;
    }
    return size_t(p - begin);
}

// Decodes one multi-byte character without touching m_cp or m_need, and leaves it in m_decoded.
// Returning 0 means nothing was taken, so the same bytes can be fed again one at a time. The
// caller guarantees p < end and a first byte of at least 0xc2.
size_t Parser::decode_utf8(const uint8_t* p, const uint8_t* end)
{
    const uint8_t b0 = p[0];
    const size_t avail = size_t(end - p);
    auto cont = [](uint8_t b) { return (b & 0xc0) == 0x80; };
    if (b0 <= 0xdf) {
        if (avail < 2 || !cont(p[1]))
            return 0;
        // For c3 a9: 0x03 << 6 is 0xc0, and 0x29 from the second byte makes 0xe9.
        uint32_t cp = uint32_t(b0 & 0x1f) << 6 | (p[1] & 0x3f);
        if (cp < 0xa0)
            return 0; // C1 controls go through the state machine
        m_decoded = char32_t(cp);
        return 2;
    }
    if (b0 <= 0xef) {
        if (avail < 3 || !cont(p[1]) || !cont(p[2]))
            return 0;
        uint32_t cp = uint32_t(b0 & 0x0f) << 12 | uint32_t(p[1] & 0x3f) << 6 | (p[2] & 0x3f);
        // Refuses overlong forms such as e0 80 80 and surrogates: ed a0 80 would give 0xd800.
        if (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))
            return 0;
        m_decoded = char32_t(cp);
        return 3;
    }
    if (b0 <= 0xf4) {
        if (avail < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3]))
            return 0;
        uint32_t cp = uint32_t(b0 & 0x07) << 18 | uint32_t(p[1] & 0x3f) << 12 | uint32_t(p[2] & 0x3f) << 6 |
                      (p[3] & 0x3f);
        // f4 90 80 80 would give 0x110000, just past the last code point.
        if (cp < 0x10000 || cp > 0x10ffff)
            return 0;
        m_decoded = char32_t(cp);
        return 4;
    }
    return 0;
}

// Inside strings, bytes from 0x80 up are plain data: UTF-8 text in an OSC is stored undecoded, and
// a 0x9c within it does not end the string.
void Parser::byte(Dispatch& d, uint8_t b)
{
    switch (m_state) {
    case State::OscString:
        if (b == 0x07) {
            end_string(d, true);
            enter(State::Ground);
        } else if (b == esc) {
            // The ESC alone completes the string. The backslash of ST then arrives in the Escape
            // state and is dispatched as an ordinary escape sequence.
            end_string(d, false);
            enter(State::Escape);
        } else if (b == 0x18 || b == 0x1a) {
            enter(State::Ground); // cancelled: dropped without dispatch
        } else if (b >= 0x20) {
            if (m_osc.size() < max_osc_bytes)
                m_osc.push_back(char(b));
            else
                m_osc_overflow = true;
        }
        return;
    case State::DcsPassthrough:
    case State::DcsIgnore:
        if (b == esc || b == 0x18 || b == 0x1a) {
            // Only ST completes the string (xterm): CAN, SUB or another sequence drop it unanswered.
            const bool hooked = m_state == State::DcsPassthrough;
            enter(b == esc ? State::Escape : State::Ground);
            // Has to follow enter(), which clears the flag. When the string is dropped no
            // dcs_unhook() is sent, so a Dispatch can see a new dcs_hook() without one.
            m_dcs_escape = hooked && b == esc;
        } else if (m_state == State::DcsPassthrough && b != 0x7f) {
            if (++m_dcs_len <= max_dcs_bytes)
                d.dcs_put(b);
        }
        return;
    case State::SosPmApcString:
        if (b == esc)
            enter(State::Escape);
        else if (b == 0x18 || b == 0x1a || b == 0x07)
            enter(State::Ground);
        return;
    default:
        utf8_byte(d, b);
        return;
    }
}

// Byte-at-a-time decoder for text and escape sequences. A lone byte 0x80-0x9f is invalid here, so
// C1 controls arrive only in two-byte form: c2 9b gives 2 << 6 | 0x1b = 0x9b, which code_point()
// passes on as CSI.
void Parser::utf8_byte(Dispatch& d, uint8_t b)
{
    if (m_need == 0) {
        if (b < 0x80) {
            code_point(d, b);
        } else if (b >= 0xc2 && b <= 0xdf) {
            m_cp = b & 0x1f;
            m_need = 1;
            // Smallest value that needs this length; a lower result is an overlong form and is
            // replaced once the last byte is in.
            m_min = 0x80;
        } else if (b >= 0xe0 && b <= 0xef) {
            m_cp = b & 0x0f;
            m_need = 2;
            m_min = 0x800;
        } else if (b >= 0xf0 && b <= 0xf4) {
            m_cp = b & 0x07;
            m_need = 3;
            m_min = 0x10000;
        } else {
            code_point(d, replacement_char);
        }
        return;
    }
    if ((b & 0xc0) == 0x80) {
        m_cp = (m_cp << 6) | (b & 0x3f);
        if (--m_need == 0) {
            uint32_t cp = m_cp;
            if (cp < m_min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                cp = replacement_char;
            code_point(d, cp);
        }
        return;
    }
    // A sequence cut short: it shows as one replacement character and the byte starts afresh.
    m_need = 0;
    code_point(d, replacement_char);
    if (m_state == State::OscString || m_state == State::DcsPassthrough || m_state == State::DcsIgnore ||
        m_state == State::SosPmApcString)
        byte(d, b);
    else
        utf8_byte(d, b);
}

void Parser::control(Dispatch& d, uint32_t c)
{
    switch (c) {
    case 0x18: // CAN
    case 0x1a: // SUB
        enter(State::Ground);
        return;
    case esc:
        enter(State::Escape);
        return;
    case 0x90: // DCS
        enter(State::DcsEntry);
        return;
    case 0x9b: // CSI
        enter(State::CsiEntry);
        return;
    case 0x9d: // OSC
        enter(State::OscString);
        return;
    case 0x98: // SOS
    case 0x9e: // PM
    case 0x9f: // APC
        enter(State::SosPmApcString);
        return;
    case 0x9c: // ST outside a string
        enter(State::Ground);
        return;
    default:
        // The remaining C1 controls cancel a sequence in progress before they run, unlike C0
        // controls, which leave it open.
        enter(State::Ground);
        d.execute(c);
        return;
    }
}

void Parser::code_point(Dispatch& d, uint32_t c)
{
    // Tested before the state, so these characters interrupt whatever sequence is being read.
    if (c == 0x18 || c == 0x1a || c == esc || (c >= 0x80 && c <= 0x9f)) {
        control(d, c);
        return;
    }
    const bool ascii = c < 0x80;
    switch (m_state) {
    case State::Ground:
        if (c < 0x20)
            d.execute(c);
        else if (c == 0x7f)
            return;
        else if (ascii) {
            uint8_t b = uint8_t(c);
            // The pointer is to a local byte and is valid only during the call.
            d.print_ascii(&b, 1);
        } else
            d.print(char32_t(c));
        return;

    case State::Escape:
        // Only the character straight after the ESC can complete the DCS. Any other clears the
        // flag and is then handled as a normal escape sequence.
        if (m_dcs_escape) {
            m_dcs_escape = false;
            if (c == '\\') {
                d.dcs_unhook();
                enter(State::Ground);
                return;
            }
        }
        if (is_c0_executable(c))
            d.execute(c);
        else if (c >= 0x20 && c <= 0x2f) {
            collect(uint8_t(c));
            m_state = State::EscapeIntermediate;
        } else if (c == 'P')
            enter(State::DcsEntry);
        else if (c == '[')
            enter(State::CsiEntry);
        else if (c == ']')
            enter(State::OscString);
        else if (c == 'X' || c == '^' || c == '_')
            enter(State::SosPmApcString);
        else if (c >= 0x30 && c <= 0x7e) {
            if (!m_im_overflow)
                d.esc_dispatch(m_im, uint8_t(c));
            enter(State::Ground);
            m_pause = d.wants_pause();
        } else if (!ascii) {
            enter(State::Ground);
            d.print(char32_t(c));
        }
        return;

    // Here '[', ']' and 'P' are final bytes like the others; they open a sequence only directly
    // after ESC.
    case State::EscapeIntermediate:
        if (is_c0_executable(c))
            d.execute(c);
        else if (c >= 0x20 && c <= 0x2f)
            collect(uint8_t(c));
        else if (c >= 0x30 && c <= 0x7e) {
            if (!m_im_overflow)
                d.esc_dispatch(m_im, uint8_t(c));
            enter(State::Ground);
        } else if (!ascii) {
            enter(State::Ground);
            d.print(char32_t(c));
        }
        return;

    case State::CsiEntry:
    case State::CsiParam:
    case State::CsiIntermediate:
    case State::CsiIgnore:
    case State::DcsEntry:
    case State::DcsParam:
    case State::DcsIntermediate: {
        const bool dcs = m_state == State::DcsEntry || m_state == State::DcsParam || m_state == State::DcsIntermediate;
        if (c < 0x20) {
            if (!dcs)
                d.execute(c);
            return;
        }
        if (!ascii) {
            // A printable character cannot be part of a sequence: the sequence is abandoned.
            enter(State::Ground);
            d.print(char32_t(c));
            return;
        }
        if (c == 0x7f)
            return;
        // Swallows the rest of a malformed CSI up to its final byte, so that its tail is not
        // printed as text.
        if (m_state == State::CsiIgnore) {
            if (c >= 0x40)
                enter(State::Ground);
            return;
        }
        const bool entry = m_state == State::CsiEntry || m_state == State::DcsEntry;
        const bool intermediate = m_state == State::CsiIntermediate || m_state == State::DcsIntermediate;
        const State ignore = dcs ? State::DcsIgnore : State::CsiIgnore;
        if (c >= 0x30 && c <= 0x3f) {
            // Parameters may not follow an intermediate: in "CSI 1 SP 2 q" the 2 makes the
            // sequence ignored.
            if (intermediate) {
                m_state = ignore;
            } else if (c <= '9') {
                m_params.push_digit(uint8_t(c - '0'));
                m_state = dcs ? State::DcsParam : State::CsiParam;
            } else if (c == ';' || c == ':') {
                m_params.next(c == ':');
                m_state = dcs ? State::DcsParam : State::CsiParam;
            } else if (entry) {
                // Accepted only as the first character: "CSI ? 25 h" stores '?', while in "CSI 1 ?
                // h" it leads to the ignore state.
                m_private = uint8_t(c);
                m_state = dcs ? State::DcsParam : State::CsiParam;
            } else {
                m_state = ignore;
            }
        } else if (c >= 0x20 && c <= 0x2f) {
            collect(uint8_t(c));
            m_state = dcs ? State::DcsIntermediate : State::CsiIntermediate;
        } else { // final byte 0x40-0x7e
            m_params.finish();
            const bool valid = !m_params.overflow() && !m_im_overflow;
            if (dcs) {
                if (valid) {
                    d.dcs_hook(m_params, m_im, m_private, uint8_t(c));
                    m_dcs_len = 0;
                    m_state = State::DcsPassthrough;
                } else {
                    // Going to Ground instead would print the string's contents on the screen.
                    m_state = State::DcsIgnore;
                }
            } else {
                enter(State::Ground);
                if (valid)
                    d.csi_dispatch(m_params, m_im, m_private, uint8_t(c));
                m_pause = d.wants_pause();
            }
        }
        return;
    }

    case State::OscString:
    case State::DcsPassthrough:
    case State::DcsIgnore:
    case State::SosPmApcString:
        return; // handled bytewise in byte()
    }
}

void Parser::end_string(Dispatch& d, bool bell)
{
    // The Dispatch gets a view of m_osc, which is cleared right after, so it must copy whatever it
    // wants to keep.
    if (!m_osc_overflow)
        d.osc_dispatch(m_osc, bell);
    // Clearing keeps the capacity, so ordinary strings reuse the buffer; it also has to come first
    // for the shrink below to release anything.
    m_osc.clear();
    if (m_osc.capacity() > 4096)
        m_osc.shrink_to_fit(); // a huge OSC must not pin its buffer
}

} // namespace vh::term
