// The kiosk as the module the program loads (see src/main.cpp).
#include <QWidget>

#include "ui/main.h"

extern "C" __attribute__((visibility("default"))) int kestro_kiosk_main(int argc, char** argv,
                                                                        QWidget* start_splash) {
    return kestro::run_main(argc, argv, start_splash);
}
