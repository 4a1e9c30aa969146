#pragma once

#include <QFont>
#include <QIcon>
#include <QWidget>

#include <memory>
#include <optional>

#include "core/threading/observable.h"

class QProgressBar;
class QPushButton;
class QGridLayout;

namespace kestro {

struct ProgressButtonLook {
    std::optional<QIcon> image;
    QSize image_size{50, 50};
    std::optional<QFont> font;
    int corner_radius = 0;
    int border_width = 0;
    int border_spacing = 0;
    // The button's whole style sheet, when it should look like another
    // button of the screen; empty: the round Capture look from the above.
    QString style_sheet;
};

// A button that disables itself and shows a thin running bar below while its
// busy flag is true; a click signals pressed().
class ProgressButton : public QWidget {
    Q_OBJECT
  public:
    using Look = ProgressButtonLook;

    ProgressButton(QWidget* parent, const QString& button_text,
                   std::shared_ptr<ObservableBool> busy, ProgressButtonLook look = {});
    ~ProgressButton() override;

    QPushButton* button() const { return button_; }

  signals:
    void pressed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void update_state(bool busy);
    void apply_style();

    std::shared_ptr<ObservableBool> busy_;
    ProgressButtonLook look_;
    int styled_height_ = -1;
    Subscription observer_;
    QGridLayout* grid_ = nullptr;
    QPushButton* button_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace kestro
