#include "ui/panels/url_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/form_fields.h"

namespace kestro {

URLWindow::URLWindow(QWidget* parent, const std::string& url, DiscoveryOptions discovery)
    : QWidget(parent), discovery_(std::move(discovery)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::px(12));
    column->addWidget(
        form_description(this,
                         "If your device is connected to the network, simply tap 'Search "
                         "server URL.' If not, enter it manually."));
    entry_hostname_ = form_entry(this, "Hostname");
    setFocusProxy(entry_hostname_);
    entry_hostname_->setMinimumWidth(style::px(300));
    entry_hostname_->setText(QString::fromStdString(url));
    column->addWidget(entry_hostname_);

    btn_host_search_ = new QPushButton("Search service URL", this);
    btn_host_search_->setFont(style::font(13));
    btn_host_search_->setCursor(Qt::PointingHandCursor);
    btn_host_search_->setStyleSheet(
        QString("QPushButton { color: %1; background: transparent; border: none;"
                " padding: 0px; } QPushButton:hover { color: %2; }"
                " QPushButton:disabled { color: %3; }")
            .arg(palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER, palette::BLACK_50));
    connect(btn_host_search_, &QPushButton::clicked, this, &URLWindow::search_server);
    column->addWidget(btn_host_search_, 0, Qt::AlignRight);

    progress_register_ =
        form_button(this, "Continue", palette::PRIMARY_DEFAULT, palette::PRIMARY_HOVER);
    connect(progress_register_, &QPushButton::clicked, this, &URLWindow::register_device);
    connect(entry_hostname_, &QLineEdit::returnPressed, this, &URLWindow::register_device);
    column->addWidget(progress_register_);

    progress_search_ = new QProgressBar(this);
    progress_search_->setRange(0, 0);
    progress_search_->setTextVisible(false);
    progress_search_->setFixedSize(style::px(100), style::px(10));
    progress_search_->setAccessibleName("Search service URL");
    progress_search_->hide();
    column->addWidget(progress_search_, 0, Qt::AlignRight);
}

URLWindow::~URLWindow() {
    receiver_.dispose();
}

void URLWindow::register_device() {
    emit registerRequested(entry_hostname_->text().toStdString());
}

void URLWindow::search_server() {
    btn_host_search_->setEnabled(false);
    entry_hostname_->setEnabled(false);
    progress_search_->show();
    run_then_on_ui(
        "search", receiver_.token(), [options = discovery_] { return find_server(options); },
        [this](const std::optional<std::string>& found) {
            if (found)
                entry_hostname_->setText(QString::fromStdString(*found));
            btn_host_search_->setEnabled(true);
            entry_hostname_->setEnabled(true);
            progress_search_->hide();
        });
}

}  // namespace kestro
