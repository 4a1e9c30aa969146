/*
 * Draws a one-line status bar into an off-screen pixmap and copies that pixmap to the screen on
 * each paint. Setters store a new value and call update_ui, which takes a fresh FooterState from
 * the members and the kiosk, has footer_layout turn it into positioned icons and texts, paints
 * these, rebuilds the accessible description and emits redrawn. What the kiosk itself reports is
 * read only during such a pass, so a change there shows at the next redraw. Placement needs no
 * widget, only a size, a state and font metrics.
 */
#include "ui/panels/footer.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QStringList>

#include <spdlog/spdlog.h>

#include "core/api/registration.h"
#include "core/config/app_paths.h"
#include "core/model/outside_text.h"
#include "core/state/server_clock.h"
#include "ui/panels/result_view.h"
#include "ui/style/paint_util.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"

namespace kestro {

namespace {

constexpr std::size_t MAX_SHOWN_URL_CHARS = 96;

constexpr int SPACING = 10;
// Marked for the translators but kept in English here, so it can be compared with the assignee;
// the context must match the one given to translate() in footer_layout.
constexpr const char* ALL_USERS = QT_TRANSLATE_NOOP("kestro::FooterPanel", "All Users");

}  // namespace

// Fills the line from left to right, with x as the running left edge. At a height of 56 and an
// icon size of 16, icons start at y = (56 - 16) / 2 = 20 and texts at 56 / 2 / 2 = 14.
std::vector<FooterElement> footer_layout(int width, int height, const FooterState& state,
                                         const QFontMetrics& metrics) {
    const int icon_size = style::px(FOOTER_ICON_SIZE);
    const int spacing = style::px(SPACING);
    const int icon_y = (height - icon_size) / 2;
    const int text_y = (height / 2) / 2;
    std::vector<FooterElement> elements;
    int x = spacing;
    // The name is also the key into the panel's icons_, so it must be one of those loaded in the
    // constructor. The separator's width of 2 matches the size it is scaled to there.
    const auto icon = [&](const QString& name) {
        const int w = name == "separator" ? 2 : icon_size;
        elements.push_back({true, name, x, icon_y, w});
        x += w + spacing;
    };
    // The metrics must belong to the font the line is painted with, or the following elements
    // would overlap or drift apart.
    const auto text = [&](const QString& value, bool warning = false) {
        const int w = metrics.horizontalAdvance(value);
        elements.push_back({false, value, x, text_y, w, warning});
        x += w + spacing;
    };
    icon(state.network ? "network" : "no_network");
    icon("separator");
    icon("onpremise");
    text(state.server_url);
    if (state.plain_http)
        text(QCoreApplication::translate("kestro::FooterPanel", "Not encrypted"));
    icon("separator");
    // A group, or no assignment, gets the group icon. The flag also guards the text below: a
    // person's name is drawn as it is, even if it reads like the "All Users" constant.
    icon(state.user_assigned ? "person" : "group");
    // "All Users" stays English in the state (the status line and the log
    // read it) and is drawn in the language in use.
    text(state.user_assigned || state.assignee != ALL_USERS
             ? state.assignee
             : QCoreApplication::translate("kestro::FooterPanel", ALL_USERS));
    icon("separator");
    icon(state.server ? "online" : "offline");
    // Nothing is known of the server before its first answer (or failure):
    // "Offline" would alarm whoever starts the kiosk.
    text(state.server         ? QCoreApplication::translate("kestro::FooterPanel", "Online")
         : state.server_heard ? QCoreApplication::translate("kestro::FooterPanel", "Offline")
                              : QCoreApplication::translate("kestro::FooterPanel", "Connecting…"));
    if (state.waiting > 0) {
        text(QCoreApplication::translate("kestro::FooterPanel", "%1 waiting").arg(state.waiting),
             true);
    }
    if (state.unconfirmed > 0) {
        text(QCoreApplication::translate("kestro::FooterPanel", "%1 unconfirmed")
                 .arg(state.unconfirmed),
             true);
    }
    if (state.refused > 0) {
        text(QCoreApplication::translate("kestro::FooterPanel", "%1 refused after saving")
                 .arg(state.refused),
             true);
    }
    if (!state.clock.isEmpty())
        text(state.clock, true);
    // x already includes the gap after the last element. With a width of 800, a version 60 wide
    // and a spacing of 10, the version would start at 730: a clock text ending at 725 leaves x at
    // 735, and the version is dropped.
    const int version_width = metrics.horizontalAdvance(state.version);
    // A wrong clock matters more than the version: the version gives way
    // when both do not fit.
    if (!state.clock.isEmpty() && x > width - version_width - spacing)
        return elements;
    elements.push_back(
        {false, state.version, width - version_width - spacing, text_y, version_width});
    return elements;
}

FooterPanel::FooterPanel(QWidget* parent, const KioskController& kiosk, QString version)
    : QWidget(parent), kiosk_(kiosk), version_(std::move(version)), text_font_(palette::FONT) {
    setObjectName("FooterPanel");
    setAccessibleName(tr("Status"));
    setFixedHeight(style::px(FOOTER_SIZE));
    text_font_.setPointSizeF(15 * style::scale());
    for (const char* name : {"network", "no_network", "onpremise", "person", "group", "online",
                             "offline", "separator"}) {
        const QString file =
            QString::fromStdString(app_paths().RESOURCE_DIR) + "/footer/" + name + ".png";
        QPixmap pixmap(file);
        const QSize size = QString(name) == "separator"
                               ? QSize(2, style::px(FOOTER_ICON_SIZE))
                               : QSize(style::px(FOOTER_ICON_SIZE), style::px(FOOTER_ICON_SIZE));
        if (pixmap.isNull()) {
            spdlog::warn("Cannot load {}", file.toStdString());
            pixmap = QPixmap(size);
            pixmap.fill(Qt::transparent);
        }
        icons_[name] = pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
}

void FooterPanel::update_network(bool online) {
    network_ = online;
    spdlog::info("Update Network status");
    update_ui();
}

// The first call, with either value, ends "Connecting…" for good: server_heard_ is not set back.
void FooterPanel::update_server_status(bool online) {
    server_ = online;
    server_heard_ = true;
    spdlog::info("Update Server status");
    update_ui();
}

FooterPanel::~FooterPanel() = default;

FooterState FooterPanel::state() const {
    FooterState s;
    s.network = network_;
    s.server = server_;
    s.server_heard = server_heard_;
    const std::string url = kiosk_.server_url().value_or("");
    // User information is removed before the text is shortened, so a cut cannot hide the mark that
    // ends it. The plain http test below reads the whole address.
    s.server_url = QString::fromStdString(shown_text(without_user_info(url), MAX_SHOWN_URL_CHARS));
    s.plain_http = plain_http_url(url);
    s.version = version_;
    s.waiting = punches_.waiting;
    s.unconfirmed = punches_.unconfirmed;
    s.refused = punches_.refused;
    if (clock_offset_) {
        // The server's clock minus the kiosk's: positive, the kiosk is behind.
        const QString amount = QString::fromStdString(duration_text(*clock_offset_));
        s.clock = clock_offset_->count() >= 0 ? tr("Clock %1 behind").arg(amount)
                                              : tr("Clock %1 ahead").arg(amount);
    }
    // The view stays in a local because device points into it until the end of the function.
    const auto view = kiosk_.device_view();
    const Device* device = view && view->device ? &*view->device : nullptr;
    // A user wins over a group when both are set. Trimming removes the stray space when one of the
    // two names is empty.
    if (device != nullptr && device->assignedUser) {
        s.user_assigned = true;
        const QString first = qtext(device->assignedUser->firstName);
        const QString last = qtext(device->assignedUser->lastName);
        s.assignee = (first + " " + last).trimmed();
    } else if (device != nullptr && device->assignedGroup) {
        s.assignee = qtext(device->assignedGroup->groupCode);
    } else {
        s.assignee = ALL_USERS;
    }
    return s;
}

// Equal counts cause neither a redraw nor a redrawn signal, unlike the two status updates above.
void FooterPanel::set_punches(const PunchCounts& counts) {
    if (counts == punches_)
        return;
    punches_ = counts;
    update_ui();
}

void FooterPanel::set_clock_offset(std::optional<std::chrono::milliseconds> offset) {
    // Redrawn when the text would change, not for every reading.
    const auto text = [](const auto& o) { return o ? clock_offset_text(*o) : std::string(); };
    // Compared before the new offset is stored. No offset counts as an empty text, so one that
    // appears or goes away is a change too.
    const bool changed = text(offset) != text(clock_offset_);
    clock_offset_ = offset;
    if (changed)
        update_ui();
}

// The translated words are already painted into canvas_, so a plain repaint would still show the
// old language.
void FooterPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(tr("Status"));
        update_ui();
    }
    QWidget::changeEvent(event);
}

void FooterPanel::resizeEvent(QResizeEvent* event) {
    canvas_width_ = event->size().width();
    canvas_height_ = event->size().height();
    update_ui();
}

void FooterPanel::update_ui() {
    ++redraws_;
    // A pixmap with a zero side is null and cannot be painted on, hence at least 1 by 1.
    const int w = std::max(canvas_width_, 1);
    const int h = std::max(canvas_height_, 1);
    canvas_ = QPixmap(w, h);
    canvas_.fill(QColor(palette::GRADIENT_1_COLOR_2));
    QPainter painter(&canvas_);
    draw_gradient(this, painter, w, h, palette::GRADIENT_1_COLOR_1, palette::GRADIENT_1_COLOR_2);
    painter.setFont(text_font_);
    painter.setPen(QColor(palette::BLACK_80));
    const QFontMetrics metrics(text_font_);
    drawn_ = footer_layout(w, h, state(), metrics);
    for (const auto& element : drawn_) {
        if (element.icon) {
            painter.drawPixmap(element.x, element.y, icons_[element.name]);
        } else {
            // Set for each text, so a warning's colour does not carry over to the version after
            // it.
            painter.setPen(QColor(element.warning ? palette::FOOTER_WARNING : palette::BLACK_80));
            // drawText takes the baseline, while the layout gives the top edge: with y = 14 and an
            // ascent of 18, the baseline is at 32.
            painter.drawText(QPoint(element.x, element.y + metrics.ascent()), element.name);
        }
    }
    // Ended here because the painter would otherwise stay active on canvas_ while the listeners of
    // redrawn run.
    painter.end();
    // The painted line as text for assistive tools.
    QStringList line{state().network ? tr("Network connected") : tr("No network")};
    // Icons have no words of their own, so the network state, drawn only as an icon, was put first
    // in the list by hand.
    for (const auto& element : drawn_) {
        if (!element.icon)
            line << element.name;
    }
    setAccessibleDescription(line.join(", "));
    update();
    emit redrawn();
}

void FooterPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, canvas_);
}

}  // namespace kestro
