/*
 * Hands the command line to run_main and returns its exit code.
 */
#include "ui/main.h"

int main(int argc, char** argv) {
    return kestro::run_main(argc, argv);
}
