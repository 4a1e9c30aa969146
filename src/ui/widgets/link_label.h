#pragma once

#include <QLabel>
#include <QString>

namespace kestro {

// A line of text with one link in it: the link opens with a click, with Tab
// and Enter, and with an assistive tool's "Press" (its role is a link).
class LinkLabel : public QLabel {
    Q_OBJECT
  public:
    // `html` holds one <a href="..."> element.
    LinkLabel(const QString& html, QString href, QWidget* parent = nullptr);

    QString href() const { return href_; }

  public slots:
    // Opens the link, as a click on it does.
    void activate();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString href_;
};

}  // namespace kestro
