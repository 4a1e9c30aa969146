#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/kiosk/kiosk_controller.h"
#include "core/threading/observable.h"
#include "core/threading/ui_timer.h"

namespace kestro {

// The clock's two texts for a local time: "14:15:00 PM" and "Tuesday, March 05,
// 2024" in English; in another language its own forms ("14:15:00" and
// "martes, 5 de marzo de 2024").
std::pair<std::string, std::string> clock_texts(const std::tm& local,
                                                const std::string& language = "en");

// The clock's next tick after `now`: just past the next whole second.
inline constexpr std::chrono::milliseconds CLOCK_TICK_SLACK{5};
std::chrono::system_clock::time_point next_clock_tick(std::chrono::system_clock::time_point now);

// The top bar: logo, a clock refreshed just after every whole second (on the
// UI dispatcher's time), and the Re-Register button.
class HeaderPanel : public QWidget {
    Q_OBJECT
  public:
    // Shows `kiosk`, which must outlive it.
    HeaderPanel(QWidget* parent, const KioskController& kiosk);
    ~HeaderPanel() override;

    void update_view();
    // Stops the clock.
    void dispose_view();

    // While the kiosk unregisters: the button is disabled and the cursor says
    // it is busy.
    void set_re_register_busy(bool busy);

    // The server's clock minus the kiosk's, when the kiosk's is so far off
    // that punches carry the server's time: the clock shows that time too,
    // so that it agrees with the cards. nullopt: the kiosk's own clock.
    void set_clock_offset(std::optional<std::chrono::milliseconds> offset);

    // The languages a person may choose (KESTRO_LANGUAGES): with two or more,
    // a button named after the next one in its own language.
    void set_languages(const std::vector<std::string>& languages);
    QPushButton* language_button() const { return language_button_; }
    QPushButton* re_register_button() const { return re_register_button_; }
    QLabel* time_label() const { return time_label_; }
    QLabel* date_label() const { return date_label_; }

  signals:
    void re_register_pressed();
    // The language button was pressed: `code` is the language it offered.
    void language_requested(const QString& code);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::string next_language() const;
    static const char* own_name(const std::string& code);
    // What the language button says when it shows `code`.
    QString language_label(const std::string& code) const;
    // More than two languages: a menu of them under the button.
    void open_language_menu();
    void show_next_language();
    // Fixes the buttons' widths to their longest texts.
    void keep_widths();
    // Shows the time and date now, and starts the count to the next second.
    void show_time();

    const KioskController& kiosk_;
    std::chrono::milliseconds clock_offset_{0};
    std::string language_ = "en";  // of the clock texts
    std::vector<std::string> languages_;
    QPushButton* language_button_ = nullptr;
    QWidget* left_panel_ = nullptr;
    class GradientCanvas* canvas_ = nullptr;
    QWidget* right_panel_ = nullptr;
    QLabel* time_label_ = nullptr;
    QLabel* date_label_ = nullptr;
    QPushButton* re_register_button_ = nullptr;
    UiTimer clock_;
    bool disposed_ = false;
};

}  // namespace kestro
