#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "ui/widgets/link_label.h"

namespace kestro::test {

// Every label under `root` shows its text as plain text, but the LinkLabels
// (whose markup the program writes itself). Gives how many were looked at.
inline int expect_plain_labels(const QWidget& root) {
    int seen = 0;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (qobject_cast<const LinkLabel*>(label) != nullptr)
            continue;
        ++seen;
        EXPECT_EQ(label->textFormat(), Qt::PlainText)
            << label->metaObject()->className() << " " << label->objectName().toStdString() << ": "
            << label->text().toStdString();
    }
    return seen;
}

}  // namespace kestro::test
