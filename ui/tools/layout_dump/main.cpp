// layout_dump: reads a JSON tree of styled boxes (see ui/test/layout_json.h) on stdin or from a file and prints
// every node's bounds, one line per node: "id x y width height".
#include "ui/test/layout_json.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    float width = 1000, height = 800;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--viewport" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%fx%f", &width, &height) != 2) {
                std::cerr << "layout_dump: --viewport wants WIDTHxHEIGHT\n";
                return 2;
            }
        } else {
            path = a;
        }
    }
    std::stringstream buffer;
    if (path.empty() || path == "-") {
        buffer << std::cin.rdbuf();
    } else {
        std::ifstream in(path);
        if (!in) {
            std::cerr << "layout_dump: cannot open " << path << "\n";
            return 1;
        }
        buffer << in.rdbuf();
    }
    auto nodes = vh::ui::test::layout_json(buffer.str(), { width, height });
    if (!nodes) {
        std::cerr << "layout_dump: " << nodes.error().to_string() << "\n";
        return 1;
    }
    for (auto& n : *nodes)
        std::cout << (n.id.empty() ? "-" : n.id) << ' ' << n.bounds.origin.x << ' ' << n.bounds.origin.y << ' '
                  << n.bounds.size.width << ' ' << n.bounds.size.height << '\n';
    return 0;
}
