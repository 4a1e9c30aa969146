#pragma once

namespace kestro {

// Configures logging, builds the window and runs it; returns the exit status.
int run_main(int argc, char** argv);

}  // namespace kestro
