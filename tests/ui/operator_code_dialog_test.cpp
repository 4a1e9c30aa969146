#include "ui/operator_code_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <thread>

#include "plain_labels.h"
#include "qt_wait.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;

QPushButton* pad_key(const QDialog& dialog, const QString& name) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->accessibleName() == name)
            return button;
    }
    return nullptr;
}

// Typed or pressed on the pad: a wrong code says so and the pad waits; the
// right one, once the pause is over, is taken. Only digits go in.
TEST(OperatorCodeDialog, KeyboardOrPadWrongCodesWait) {
    test::ManualClock clock;
    OperatorGate gate(hash_operator_code("2468"));
    OperatorCodeDialog dialog(nullptr, "Exit?", gate, test::ui_runtime().ui());
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    EXPECT_GT(test::expect_plain_labels(dialog), 1);
    QTest::keyClicks(dialog.entry(), "13ab57");
    EXPECT_EQ(dialog.entry()->text(), "1357");
    QTest::keyClick(dialog.entry(), Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(dialog.entry()->text(), "");
    EXPECT_EQ(dialog.status(), "Wrong code. Try again in 1 s.");
    EXPECT_FALSE(dialog.ok_button()->isEnabled());
    QTest::keyClicks(dialog.entry(), "2468");
    QTest::keyClick(dialog.entry(), Qt::Key_Return);  // during the pause: not taken
    EXPECT_EQ(accepted.count(), 0);
    // The pad looks again every 250 ms: still waiting, then open at 1 s.
    for (int tick = 0; tick < 3; ++tick)
        clock.advance(250ms);
    EXPECT_FALSE(dialog.ok_button()->isEnabled());
    clock.advance(250ms);
    EXPECT_TRUE(dialog.ok_button()->isEnabled());
    EXPECT_EQ(dialog.status(), "Wrong code.");
    dialog.entry()->clear();
    for (const char* key : {"2", "4", "9"})
        pad_key(dialog, key)->click();
    pad_key(dialog, "Delete")->click();
    for (const char* key : {"6", "8"})
        pad_key(dialog, key)->click();
    EXPECT_EQ(dialog.entry()->text(), "2468");
    EXPECT_EQ(rejected.count(), 0);                  // Enter never pressed Cancel
    QTest::keyClick(dialog.entry(), Qt::Key_Enter);  // the keypad's
    EXPECT_EQ(accepted.count(), 1);
}

}  // namespace
}  // namespace kestro
