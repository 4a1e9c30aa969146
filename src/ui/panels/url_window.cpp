#include "ui/panels/url_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/announcer.h"
#include "ui/widgets/form_fields.h"
#include "ui/widgets/plain_label.h"
#include "ui/widgets/progress_button.h"

namespace kestro {

URLWindow::URLWindow(QWidget* parent, const std::string& url, RegistrationDesk& desk,
                     std::shared_ptr<ObservableBool> registering)
    : QWidget(parent), desk_(desk) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::px(12));
    column->addWidget(
        form_description(this, tr("If your device is connected to the network, simply tap 'Search "
                                  "server URL.' If not, enter it manually.")));
    entry_hostname_ = form_entry(this, tr("Hostname"));
    entry_hostname_->setMinimumWidth(style::px(300));
    entry_hostname_->setText(QString::fromStdString(url));
    // Without a scheme the address means https.
    entry_hostname_->setAccessibleDescription(
        tr("The server's address, for example attendance.example.com:8443"));
    column->addWidget(entry_hostname_);

    // Why the address cannot be used, or what the search found.
    status_line_ = new PlainLabel(this);
    status_line_->setObjectName("AddressStatus");
    status_line_->setWordWrap(true);
    status_line_->setFixedWidth(style::px(FORM_WIDTH));
    status_line_->setFont(style::font(12));
    status_line_->hide();
    column->addWidget(status_line_);
    announcer_ = new Announcer(this, desk_.runtime().ui());

    btn_host_search_ = new QPushButton(tr("Search service URL"), this);
    btn_host_search_->setFont(style::font(13));
    btn_host_search_->setCursor(Qt::PointingHandCursor);
    btn_host_search_->setStyleSheet(
        QString("QPushButton { color: %1; background: transparent;"
                " padding: 2px 6px; } QPushButton:hover { color: %2; }"
                " QPushButton:disabled { color: %3; }")
            .arg(palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER, palette::BLACK_50) +
        style::focus_ring("QPushButton", 4));
    btn_host_search_->setFocusPolicy(Qt::TabFocus);
    btn_host_search_->setAutoDefault(true);
    connect(btn_host_search_, &QPushButton::clicked, this, &URLWindow::search_server);
    column->addWidget(btn_host_search_, 0, Qt::AlignRight);

    // Looks as the screen's other Continue does; busy while the screen's
    // registration runs, and then it takes no press.
    ProgressButton::Look progress_look{
        .image = std::nullopt,
        .image_size = {},
        .font = std::nullopt,
        .corner_radius = 0,
        .border_width = 0,
        .border_spacing = 0,
        .style_sheet = form_button_style(palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER)};
    progress_register_ = new ProgressButton(this, tr("Continue"), progress_look);
    registering_ = std::move(registering);
    progress_register_->set_busy(registering_->get());
    registering_observer_ =
        registering_->observe([this](bool busy) { progress_register_->set_busy(busy); });
    make_form_button(progress_register_->button(), palette::PRIMARY_DEFAULT,
                     palette::PRIMARY_HOVER);
    connect(progress_register_, &ProgressButton::pressed, this, &URLWindow::register_device);
    connect(entry_hostname_, &QLineEdit::returnPressed, this, &URLWindow::register_device);
    column->addWidget(progress_register_);

    progress_search_ = new QProgressBar(this);
    progress_search_->setRange(0, 0);
    progress_search_->setTextVisible(false);
    progress_search_->setFixedSize(style::px(100), style::px(10));
    progress_search_->setAccessibleName(tr("Search service URL"));
    progress_search_->hide();
    column->addWidget(progress_search_, 0, Qt::AlignRight);
}

URLWindow::~URLWindow() {
    // The search's callback captures this and touches the child widgets, so the receiver is
    // disposed before they are destroyed.
    receiver_.dispose();
}

QPushButton* URLWindow::progress_register() const {
    return progress_register_->button();
}

void URLWindow::register_device() {
    // One registration at a time: Enter in the field while one runs starts none.
    if (!progress_register_->button()->isEnabled())
        return;
    emit register_requested(entry_hostname_->text().toStdString());
    // Qt hands the focus of a button that goes busy (disabled) to the next
    // control, Back: the keyboard stays in the field instead, where a
    // second Enter starts nothing.
    if (!progress_register_->button()->isEnabled())
        entry_hostname_->setFocus(Qt::OtherFocusReason);
}

void URLWindow::show_status(const QString& text, bool problem) {
    status_line_->setStyleSheet(
        style::caption(problem ? palette::DANGER_DEFAULT : palette::BLACK_80));
    // An address stays on one line: a word joiner (U+2060, not drawn) after
    // each ':' keeps "attendance.example.com:" and its port together.
    QString shown = text;
    shown.replace(':', QStringLiteral(":\u2060"));
    status_line_->setText(shown);
    status_line_->setAccessibleName(text);
    status_line_->setVisible(!text.isEmpty());
    announcer_->say(text);
}

void URLWindow::search_server() {
    btn_host_search_->setEnabled(false);
    entry_hostname_->setEnabled(false);
    progress_search_->show();
    desk_.search([this, alive = receiver_.token()](const std::optional<std::string>& found) {
        if (!*alive)
            return;
        if (found) {
            entry_hostname_->setText(QString::fromStdString(*found));
            show_status(tr("Found by the network search: %1").arg(QString::fromStdString(*found)),
                        false);
        } else {
            show_status(QString(), false);  // an earlier search's find is gone
        }
        btn_host_search_->setEnabled(true);
        entry_hostname_->setEnabled(true);
        progress_search_->hide();
    });
}

}  // namespace kestro
