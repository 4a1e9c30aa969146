#include "ui/widgets/progress_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace kestro {
namespace {

// Going busy shows the bar under the button and moves nothing: the button
// keeps its place and size (a jump of a few pixels under the finger, and a
// squeezed bar, otherwise).
TEST(ProgressButton, BusyMovesNothing) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    ProgressButton::Look look;
    look.corner_radius = 20;
    auto* progress = new ProgressButton(&window, "Capture", look);
    column->addWidget(progress);
    window.resize(300, 90);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect idle = progress->button()->geometry();
    progress->set_busy(true);
    QApplication::processEvents();
    auto* bar = progress->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->size(), QSize(100, 3));
    EXPECT_GE(bar->geometry().top(), progress->button()->geometry().bottom());
    EXPECT_EQ(progress->button()->geometry(), idle);
    progress->set_busy(false);
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(progress->button()->geometry(), idle);
}

}  // namespace
}  // namespace kestro
