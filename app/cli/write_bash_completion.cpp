// Writes the bash completion file of quorbin, for the install.
#include "bash_completion.h"

#include <fstream>
#include <iostream>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::cerr << "usage: write_bash_completion FILE\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << quorbin::BashCompletionScript();
    if (!out.flush()) {
        std::cerr << "write_bash_completion: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
