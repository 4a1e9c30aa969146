#include "ui/panels/header.h"

#include <QDate>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <locale.h>  // NOLINT(modernize-deprecated-headers): POSIX newlocale
#include <QResizeEvent>
#include <QTime>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "core/config/app_paths.h"
#include "ui/accessibility.h"
#include "ui/i18n/languages.h"
#include "ui/style/paint_util.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/plain_label.h"

namespace kestro {

// The right panel's background: a gradient as wide as the whole header,
// of which this panel shows the part that lies over it.
class GradientCanvas : public QWidget {
  public:
    explicit GradientCanvas(QWidget* parent) : QWidget(parent) {}
    void set_span(int width, int height) {
        span_ = QPixmap(std::max(width, 1), std::max(height, 1));
        span_.fill(QColor(palette::GRADIENT_1_COLOR_1));
        QPainter painter(&span_);
        draw_gradient(this, painter, width, height, palette::GRADIENT_1_COLOR_1,
                      palette::GRADIENT_1_COLOR_2);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The canvas starts at the span's origin, so the visible part begins
        // with the left colour at the panel's left edge.
        painter.drawPixmap(0, 0, span_);
    }

  private:
    QPixmap span_;
};

std::pair<std::string, std::string> clock_texts(const std::tm& local, const std::string& language) {
    if (language != "en") {
        // The chosen language's own forms: its weekday and month names, its
        // order and its 24-hour clock.
        const QLocale locale(QString::fromStdString(language));
        const QDate date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        const QTime time(local.tm_hour, local.tm_min, local.tm_sec);
        return {locale.toString(time, "HH:mm:ss").toStdString(),
                locale.toString(date, QLocale::LongFormat).toStdString()};
    }
    char time_text[64];
    char date_text[128];
    // Always the English forms, whatever locale the desktop (and Qt, which
    // adopts it at start) has set.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    strftime_l(time_text, sizeof time_text, "%H:%M:%S %p", &local, c_locale);
    strftime_l(date_text, sizeof date_text, "%A, %B %d, %Y", &local, c_locale);
    return {time_text, date_text};
}

int widest_date(const QFontMetrics& metrics, const std::string& language) {
    // Every weekday with every month, on the 30th (the 28th in February).
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 0; day < 7; ++day) {
            std::tm t{};
            t.tm_year = 2026 - 1900;
            t.tm_mon = month - 1;
            t.tm_mday = month == 2 ? 28 : 30;
            t.tm_wday = day;
            t.tm_hour = 12;
            const auto [time, date] = clock_texts(t, language);
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(date)));
        }
    }
    return widest;
}

std::chrono::system_clock::time_point next_clock_tick(std::chrono::system_clock::time_point now) {
    return std::chrono::floor<std::chrono::seconds>(now) + std::chrono::seconds(1) +
           CLOCK_TICK_SLACK;
}

HeaderPanel::HeaderPanel(QWidget* parent, const KioskController& kiosk)
    : QWidget(parent),
      kiosk_(kiosk),
      clock_(kiosk.runtime().ui(), std::chrono::seconds(1), [this] { show_time(); }) {
    setObjectName("HeaderPanel");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(style::background("HeaderPanel", palette::GRADIENT_1_COLOR_1));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    left_panel_ = new QWidget(this);
    auto* left = new QHBoxLayout(left_panel_);
    left->setContentsMargins(style::px(10), style::px(10), style::px(10), style::px(10));
    left->setSpacing(style::px(20));
    auto* logo = new PlainLabel(left_panel_);
    logo->setPixmap(
        QPixmap(QString::fromStdString(app_paths().RESOURCE_DIR + "/Logo.png"))
            .scaled(style::px(50), style::px(50), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setFixedSize(style::px(50), style::px(50));
    logo->setAccessibleName("Kestro Attend");
    left->addWidget(logo);
    auto* clock = new QVBoxLayout;
    clock->setSpacing(0);
    time_label_ = new PlainLabel(left_panel_);
    QFont time_font = style::font(25);
    time_label_->setFont(time_font);
    time_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    date_label_ = new PlainLabel(left_panel_);
    QFont date_font = style::font(20);
    date_label_->setFont(date_font);
    date_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (QLabel* label : {time_label_, date_label_}) {
        label->setStyleSheet(style::caption(palette::BLACK_90));
        // Named once: a screen reader that follows the clock would otherwise
        // hear a new name every second. The time is read when asked.
        label->setProperty(TEXT_ON_DEMAND, true);
        clock->addWidget(label);
    }
    left->addLayout(clock);
    row->addWidget(left_panel_);

    right_panel_ = new QWidget(this);
    right_panel_->setObjectName("HeaderRight");
    right_panel_->setAttribute(Qt::WA_StyledBackground);
    right_panel_->setStyleSheet(style::background("HeaderRight", palette::GRADIENT_1_COLOR_2));
    canvas_ = new GradientCanvas(right_panel_);
    auto* right = new QHBoxLayout(right_panel_);
    right->setContentsMargins(10, 0, 10, 0);
    right->addStretch();
    row->addWidget(right_panel_, 1);

    re_register_button_ = new QPushButton(tr("Re-Register"), right_panel_);
    re_register_button_->setMinimumWidth(20);
    re_register_button_->setCursor(Qt::PointingHandCursor);
    QFont button_font = style::font(13);
    re_register_button_->setFont(button_font);
    re_register_button_->setStyleSheet(
        style::filled_button(palette::SECONDARY_DEFAULT, palette::SECONDARY_HOVER, 6, "6px 14px"));
    // Reached with Tab; Space and Enter on it open its question.
    re_register_button_->setFocusPolicy(Qt::TabFocus);
    re_register_button_->setAutoDefault(true);
    connect(re_register_button_, &QPushButton::clicked, this, &HeaderPanel::re_register_pressed);
    right->addWidget(re_register_button_, 0, Qt::AlignVCenter);
    re_register_button_->raise();
    keep_translated(this, [this, date_font] {
        time_label_->setAccessibleName(tr("Time"));
        date_label_->setAccessibleName(tr("Date"));
        re_register_button_->setText(tr("Re-Register"));
        const std::string& language = current_language();
        language_ = language;
        // Room for the longest date, so the bar does not jump as the clock runs.
        date_label_->setMinimumWidth(
            language == "en"
                ? QFontMetrics(date_font).horizontalAdvance("Wednesday, September 30, 2026") + 4
                : widest_date(QFontMetrics(date_font), language) + 4);
        // The clock in the new language at once, not at the next second.
        show_time();
        if (language_button_ != nullptr)
            show_next_language();
    });
    update_view();
}

void HeaderPanel::set_languages(const std::vector<std::string>& languages) {
    languages_ = languages;
    if (languages_.size() < 2 || language_button_ != nullptr)
        return;
    language_button_ = new QPushButton(right_panel_);
    language_button_->setMinimumWidth(20);
    language_button_->setCursor(Qt::PointingHandCursor);
    language_button_->setFont(style::font(13));
    language_button_->setStyleSheet(
        style::filled_button(palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER, 6, "6px 14px"));
    language_button_->setFocusPolicy(Qt::TabFocus);
    language_button_->setAutoDefault(true);
    connect(language_button_, &QPushButton::clicked, this, [this] {
        if (languages_.size() == 2) {
            emit language_requested(QString::fromStdString(next_language()));
        } else {
            open_language_menu();
        }
    });
    auto* right = qobject_cast<QHBoxLayout*>(right_panel_->layout());
    right->insertWidget(right->indexOf(re_register_button_), language_button_, 0, Qt::AlignVCenter);
    right->insertSpacing(right->indexOf(re_register_button_), style::px(10));
    setTabOrder(language_button_, re_register_button_);
    // Before Re-Register among the panel's children too: assistive tools list
    // them in that order, as the screen shows them.
    language_button_->stackUnder(re_register_button_);
    show_next_language();
    keep_widths();
}

void HeaderPanel::keep_widths() {
    // As wide as their longest text in any language of the door: nothing
    // moves under a finger when the language changes.
    const auto widest = [](QPushButton* button, const std::vector<QString>& texts) {
        const QString shown = button->text();
        int width = 0;
        for (const QString& text : texts) {
            button->setText(text);
            width = std::max(width, button->sizeHint().width());
        }
        button->setText(shown);
        button->setFixedWidth(width);
    };
    std::vector<QString> names;
    std::vector<QString> re_register;
    for (const std::string& code : languages_) {
        re_register.push_back(translation_in(code, staticMetaObject.className(), "Re-Register"));
        names.push_back(language_label(code));
    }
    re_register.push_back(re_register_button_->text());
    widest(re_register_button_, re_register);
    widest(language_button_, names);
}

const char* HeaderPanel::own_name(const std::string& code) {
    for (const Language& language : LANGUAGES) {
        if (code == language.code)
            return language.name;
    }
    return "";
}

QString HeaderPanel::language_label(const std::string& code) const {
    // With a menu behind it, the button says so.
    return QString::fromUtf8(own_name(code)) + (languages_.size() == 2 ? "" : " \u25BE");
}

void HeaderPanel::open_language_menu() {
    // Every language in its own name, one press away: the menu opens on the
    // first press and takes the second.
    auto* menu = new QMenu(language_button_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName("LanguageMenu");
    menu->setFont(language_button_->font());
    for (const std::string& code : languages_) {
        QAction* action = menu->addAction(QString::fromUtf8(own_name(code)));
        action->setCheckable(true);
        action->setChecked(code == current_language());
        connect(action, &QAction::triggered, this,
                [this, code] { emit language_requested(QString::fromStdString(code)); });
    }
    menu->popup(language_button_->mapToGlobal(QPoint(0, language_button_->height())));
}

std::string HeaderPanel::next_language() const {
    // The one after the language in use, round the list; the first one when
    // the language in use is not in it.
    const auto at = std::find(languages_.begin(), languages_.end(), current_language());
    if (at == languages_.end())
        return languages_.front();
    return at + 1 == languages_.end() ? languages_.front() : *(at + 1);
}

void HeaderPanel::show_next_language() {
    // Two languages: the other one in its own name, whoever reads it can
    // choose it. More: the one in use, and a menu of all of them.
    const std::string shown = languages_.size() == 2 ? next_language() : current_language();
    language_button_->setText(language_label(shown));
    language_button_->setAccessibleName(QString::fromUtf8(own_name(shown)));
}

HeaderPanel::~HeaderPanel() {
    dispose_view();
}

void HeaderPanel::update_view() {
    re_register_button_->setVisible(kiosk_.registered());
}

void HeaderPanel::resizeEvent(QResizeEvent* event) {
    canvas_->setGeometry(0, 0, right_panel_->width(), right_panel_->height());
    canvas_->set_span(event->size().width(), event->size().height());
    canvas_->lower();
}

void HeaderPanel::show_time() {
    if (disposed_)
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t shown = std::chrono::system_clock::to_time_t(now + clock_offset_);
    std::tm local{};
    localtime_r(&shown, &local);
    const auto [time_text, date_text] = clock_texts(local, language_);
    time_label_->setText(QString::fromStdString(time_text));
    date_label_->setText(QString::fromStdString(date_text));
    // The next tick comes just after the next whole second, wherever this
    // one ended: the time shown is never a second behind. A step of the
    // system's clock shows at the next tick, within a second.
    const auto until_tick = std::chrono::ceil<std::chrono::milliseconds>(
        next_clock_tick(now + clock_offset_) - clock_offset_ - now);
    clock_.start(std::max(until_tick, std::chrono::milliseconds(1)));
}

void HeaderPanel::set_clock_offset(std::optional<std::chrono::milliseconds> offset) {
    clock_offset_ = offset.value_or(std::chrono::milliseconds(0));
    show_time();
}

void HeaderPanel::set_re_register_busy(bool busy) {
    re_register_button_->setEnabled(!busy);
    re_register_button_->setCursor(busy ? Qt::BusyCursor : Qt::PointingHandCursor);
}

void HeaderPanel::dispose_view() {
    if (disposed_)
        return;
    disposed_ = true;
    clock_.stop();
    spdlog::info("HeaderPanel dispose");
}

}  // namespace kestro
