#include "ui/widgets/progress_button.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

#include "ui/style/palette.h"
#include "ui/style/style.h"

namespace kestro {

ProgressButton::ProgressButton(QWidget* parent, const QString& button_text, ProgressButtonLook look)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    grid_ = new QGridLayout(this);
    // Room for the focus halo around the button.
    const int halo = style::focus_ring_width();
    grid_->setContentsMargins(halo, halo, halo, halo);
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
    look_ = look;
    apply_style();
    // The rounding follows the height the button really gets.
    button_->installEventFilter(this);
    connect(button_, &QPushButton::clicked, this, &ProgressButton::pressed);
    grid_->addWidget(button_, 0, 0);

    // 100x3 under the button, in its column: it never widens the button.
    // Its row is kept while it is hidden, so that the button neither moves
    // nor shrinks when it goes busy.
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);  // indeterminate
    progress_->setTextVisible(false);
    progress_->setFixedSize(100, 3);
    QSizePolicy kept = progress_->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(kept);
    grid_->addWidget(progress_, 1, 0, Qt::AlignHCenter);
    progress_->hide();
}

ProgressButton::~ProgressButton() = default;

bool ProgressButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == button_ && event->type() == QEvent::Resize) {
        if (button_->height() != styled_height_)
            apply_style();
        else
            update_mask();
    }
    if (watched == button_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void ProgressButton::update_mask() {
    if (look_.corner_radius == 0 || !look_.style_sheet.isEmpty())
        return;
    // The button is its rounded shape and no more: over a live picture it
    // covers that shape alone, and the picture around it never needs the
    // button painted anew.
    const int radius = std::min(look_.corner_radius, std::max(button_->height() / 2, 1));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(button_->rect()), radius, radius);
    button_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void ProgressButton::paintEvent(QPaintEvent*) {
    if (!button_->hasFocus())
        return;
    const int halo = style::focus_ring_width();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(palette::FOCUS_HALO), halo));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring =
        QRectF(button_->geometry()).adjusted(-halo / 2.0, -halo / 2.0, halo / 2.0, halo / 2.0);
    const double radius =
        look_.corner_radius != 0 ? std::min<double>(look_.corner_radius, ring.height() / 2) : 0;
    painter.drawRoundedRect(ring, radius, radius);
}

void ProgressButton::apply_style() {
    styled_height_ = button_->height();
    if (!look_.style_sheet.isEmpty()) {
        button_->setStyleSheet(look_.style_sheet);
        return;
    }
    QString style = QString(
                        "QPushButton { background-color: %1; color: white; border-style: solid;"
                        " border-color: %2; border-width: %3px; padding: %4px %5px;")
                        // Unfocused, the border is the fill: the focus ring
                        // then stands out 3:1 from it (a dark blue border
                        // under a near-black ring did 1.5:1).
                        .arg(palette::PRIMARY_DEFAULT, palette::PRIMARY_DEFAULT)
                        .arg(std::max(look_.border_width, style::focus_ring_width()))
                        .arg(look_.border_spacing + 2)
                        .arg(look_.border_spacing + 14);
    if (look_.corner_radius != 0) {
        // Qt draws no rounding at all for a radius over half the height: a
        // pill shape takes half its real height.
        const int radius = std::min(look_.corner_radius, std::max(styled_height_ / 2, 1));
        style += QString(" border-radius: %1px;").arg(radius);
    }
    update_mask();
    style += QString(
                 " } QPushButton:hover { background-color: %1; }"
                 " QPushButton:disabled { background-color: %2; border-color: %2; }"
                 " QPushButton:focus { border-color: %3; }")
                 .arg(palette::PRIMARY_HOVER, palette::BLUE_40, style::FOCUS_RING_COLOUR);
    button_->setStyleSheet(style);
}

void ProgressButton::set_busy(bool busy) {
    busy_ = busy;
    if (busy) {
        // Qt would hand a disabled button's focus to the next control (and
        // its focus ring with it): the keyboard waits here meanwhile.
        if (button_->hasFocus()) {
            // Named as the button, so that a screen reader does not land on
            // a nameless stop while the attempt runs.
            setAccessibleName(button_->text());
            setFocus(Qt::OtherFocusReason);
        }
        button_->setEnabled(false);
        progress_->show();
    } else {
        button_->setEnabled(true);
        if (hasFocus())
            button_->setFocus(Qt::OtherFocusReason);
        progress_->hide();
    }
}

}  // namespace kestro
