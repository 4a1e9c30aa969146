#include "ui/widgets/progress_button.h"

#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>

#include "ui/style/palette.h"

namespace kestro {

ProgressButton::ProgressButton(QWidget* parent, const QString& button_text,
                               std::function<void()> button_action,
                               std::shared_ptr<ObservableBool> action, ProgressButtonLook look)
    : QWidget(parent), action_(std::move(action)) {
    setAttribute(Qt::WA_TranslucentBackground);
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    grid_->setRowStretch(0, 10);
    grid_->setRowStretch(1, 2);

    button_ = new QPushButton(button_text, this);
    button_->setCursor(Qt::PointingHandCursor);
    if (look.image) {
        button_->setIcon(*look.image);
        button_->setIconSize(look.image_size);
    }
    if (look.font)
        button_->setFont(*look.font);
    QString style = QString(
                        "QPushButton { background-color: %1; color: white; border-style: solid;"
                        " border-color: %2; border-width: %3px; padding: %4px %5px;")
                        .arg(palette::PRIMARY_DEFAULT, palette::PRIMARY_BORDER)
                        .arg(look.border_width)
                        .arg(look.border_spacing + 2)
                        .arg(look.border_spacing + 14);
    if (look.corner_radius != 0) {
        // Qt caps the radius at half the height, as a pill shape wants.
        const int height = std::max(look.image_size.height(), 20) + 2 * (look.border_spacing + 2) +
                           2 * look.border_width;
        style += QString(" border-radius: %1px;").arg(std::min(look.corner_radius, height / 2));
    }
    style += QString(
                 " } QPushButton:hover { background-color: %1; }"
                 " QPushButton:disabled { background-color: %2; border-color: %2; }")
                 .arg(palette::PRIMARY_HOVER, palette::BLUE_40);
    button_->setStyleSheet(style);
    connect(button_, &QPushButton::clicked, this, [action = std::move(button_action)] {
        if (action)
            action();
    });
    grid_->addWidget(button_, 0, 0);

    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);  // indeterminate
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    progress_->setMinimumWidth(100);
    progress_->hide();

    observer_ = action_->observe([this](bool busy) { update_state(busy); });
    update_state(action_->get());
}

ProgressButton::~ProgressButton() {}

void ProgressButton::update_state(bool busy) {
    if (busy) {
        button_->setEnabled(false);
        grid_->addWidget(progress_, 1, 0);
        progress_->show();
    } else {
        button_->setEnabled(true);
        grid_->removeWidget(progress_);
        progress_->hide();
    }
}

}  // namespace kestro
