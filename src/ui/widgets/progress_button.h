#pragma once

#include <QFont>
#include <QIcon>
#include <QWidget>

#include <optional>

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

// A button that disables itself and shows a thin running bar below while it
// is busy; a click signals pressed().
class ProgressButton : public QWidget {
    Q_OBJECT
  public:
    using Look = ProgressButtonLook;

    ProgressButton(QWidget* parent, const QString& button_text, ProgressButtonLook look = {});
    ~ProgressButton() override;

    QPushButton* button() const { return button_; }
    void set_busy(bool busy);
    bool busy() const { return busy_; }

  signals:
    void pressed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A light halo around the button's dark focus ring: over a camera
    // picture of any colour one of the two stands out.
    void paintEvent(QPaintEvent* event) override;

  private:
    // The button's shape as its mask (a rounded look only).
    void update_mask();
    void apply_style();

    bool busy_ = false;
    ProgressButtonLook look_;
    int styled_height_ = -1;
    QGridLayout* grid_ = nullptr;
    QPushButton* button_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace kestro
