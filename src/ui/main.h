#pragma once

class QWidget;

namespace kestro {

// Configures logging, builds the window and runs it; returns the exit status.
// `start_splash`: the window the program showed before it loaded the kiosk,
// with the QApplication already made; closed once the kiosk's window has
// shown its first picture. Null: the kiosk makes the QApplication itself.
int run_main(int argc, char** argv, QWidget* start_splash);

}  // namespace kestro
