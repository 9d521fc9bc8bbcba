// Deterministic lines of the kinds a terminal shows, for the terminal benchmarks: prose, code, SGR and true colour,
// CJK, box drawing, and lines of about 300 characters that wrap on a 200-column screen.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace vh::bench {

// Line number `i` of the mix (the kind cycles with i), without its line break.
inline std::string mixed_output_line(size_t i, std::mt19937& rng)
{
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    const char* words[] = { "the", "terminal", "draws", "every", "cell", "of", "output", "quickly", "and", "well" };
    std::string line;
    switch (i % 6) {
    case 0:
        for (size_t w = 0, n = 8 + pick(10); w < n; ++w)
            line += std::string(words[pick(10)]) + " ";
        break;
    case 1:
        line = "    if (value_" + std::to_string(pick(1000)) + " > limit) { return compute(x, y); } // check";
        break;
    case 2:
        for (size_t w = 0; w < 10; ++w)
            line += "\x1b[3" + std::to_string(pick(8)) + "m" + words[pick(10)] + "\x1b[38;2;" +
                    std::to_string(pick(256)) + ";90;200m*\x1b[0m ";
        break;
    case 3:
        for (size_t w = 0; w < 20; ++w)
            line += "\u65e5\u672c\u8a9e";
        break;
    case 4:
        line = "\u250c";
        for (size_t w = 0; w < 70; ++w)
            line += w % 10 == 0 ? "\u252c" : "\u2500";
        line += "\u2510";
        break;
    default:
        for (size_t w = 0; w < 60; ++w)
            line += std::string(words[pick(10)]) + " ";
    }
    return line;
}

} // namespace vh::bench
