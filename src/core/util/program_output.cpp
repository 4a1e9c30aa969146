/*
 * Writes through std::cout, flushing so that piped readers get each line immediately.
 */
#include "core/util/program_output.h"

#include <iostream>

namespace kestro {

void print_line(std::string_view line) {
    std::cout << line << std::endl;
}

}  // namespace kestro
