#include "ui/widgets/toast.h"

#include <QAccessible>

#include <algorithm>

#include "ui/i18n/languages.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"

namespace kestro {

Toast::Toast(QWidget* screen, std::shared_ptr<UiDispatcher> ui, ToastStyle style)
    : PlainLabel(screen),
      style_(std::move(style)),
      hide_timer_(std::move(ui), HIDE_AFTER, [this] { hide(); }) {
    setAlignment(Qt::AlignCenter);
    QFont font = style::font(style_.font_size);
    setFont(font);
    setStyleSheet(style::boxed_label(style_.text_color, style_.background, style_.corner_radius,
                                     style_.padding_y, style_.padding_x));
    hide();
}

Toast::~Toast() = default;

bool Toast::hiding_pending() const {
    return hide_timer_.active();
}

void Toast::cancel_hiding() {
    hide_timer_.stop();
}

void Toast::show_message(const std::string& message) {
    cancel_hiding();
    // The core's and the screens' messages come in English: shown in the
    // language in use.
    setText(translated(message));
    place();
    show();
    raise();
    // Announced to assistive tools, as a message box would be.
    setAccessibleName(text());
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    hide_timer_.start();
}

void Toast::dismiss() {
    cancel_hiding();
    hide();
}

void Toast::place() {
    const QWidget* screen = parentWidget();
    if (screen == nullptr)
        return;
    // One line when it fits; wrapped to the screen's width when not.
    const int room = std::max(screen->width() - 2 * style::px(style_.margin), style::px(100));
    setWordWrap(false);
    adjustSize();
    if (width() > room) {
        setWordWrap(true);
        const int h = heightForWidth(room);
        resize(room, h > 0 ? h : height());
    }
    const int cx = screen->width() / 2;
    int top = static_cast<int>(screen->height() * style_.relative_y) - height() / 2;
    // Under the form it would cover, where there is room for it.
    if (const QWidget* form = style_.keep_below; form != nullptr && form->isVisible()) {
        const int below = form->mapTo(screen, QPoint(0, form->height())).y() + style::px(8);
        top = std::max(top, std::min(below, screen->height() - height() - style::px(8)));
    }
    // Never over what must stay visible at the bottom; never above the top.
    const int lowest = screen->height() - style::px(style_.bottom_clear) - height();
    top = std::max(std::min(top, lowest), 0);
    move(cx - width() / 2, top);
}

}  // namespace kestro
