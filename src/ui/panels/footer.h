#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/kiosk/kiosk_controller.h"

namespace kestro {

inline constexpr int FOOTER_ICON_SIZE = 16;
inline constexpr int FOOTER_SIZE = 56;

// One element of the status line and where it goes.
struct FooterElement {
    bool icon = false;
    QString name;  // icon file stem ("network", "separator", ...) or the text
    int x = 0;
    int y = 0;
    int width = 0;
    bool warning = false;  // a text the operator should act on, drawn in the warning colour
};

struct FooterState {
    bool network = true;
    bool server = false;
    // A server state came since the screen showed: "Connecting…" until then.
    bool server_heard = false;
    QString server_url;       // as shown: no user information, at most 96 characters
    bool plain_http = false;  // the server is reached over plain http (a test lab's setting)
    bool user_assigned = false;
    QString assignee;  // the user's name, the group's code or "All Users"
    QString version;
    std::size_t waiting = 0;      // punches kept until the server is back
    std::size_t unconfirmed = 0;  // punches set aside for the operator
    std::size_t refused = 0;      // kept punches the server refused after "Saved"
    QString clock;                // "Clock 1 h 02 min behind"; empty while the clock is right
};

// Places the elements of the status line on a W x H canvas: icons at
// (H - 16) / 2, texts at (H / 2) / 2, 10 pixels apart, the version right-aligned.
std::vector<FooterElement> footer_layout(int width, int height, const FooterState& state,
                                         const QFontMetrics& metrics);

// The bottom bar: network, server address, assignee, server state, version.
class FooterPanel : public QWidget {
    Q_OBJECT
  public:
    // Starts with the network up and the server not yet answered.
    // Shows `kiosk`, which must outlive it.
    FooterPanel(QWidget* parent, const KioskController& kiosk, QString version);
    ~FooterPanel() override;

    // Draws the status line anew with the stored size.
    void update_ui();
    // Whether the network, and the server, are reachable: logged and drawn
    // at every call, also with an unchanged value.
    void update_network(bool online);
    void update_server_status(bool online);
    // How many punches wait for the server, are set aside as unconfirmed,
    // were refused after saving; each shown while there are any.
    void set_punches(const PunchCounts& counts);
    // How far the server's clock is from the kiosk's, when that is to be
    // shown; none hides it.
    void set_clock_offset(std::optional<std::chrono::milliseconds> offset);
    FooterState state() const;
    const std::vector<FooterElement>& drawn() const { return drawn_; }
    int redraws() const { return redraws_; }

  signals:
    // The line was drawn anew: what it says may have changed.
    void redrawn();

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    const KioskController& kiosk_;
    bool network_ = true;
    bool server_ = false;
    bool server_heard_ = false;
    QString version_;
    PunchCounts punches_;
    std::optional<std::chrono::milliseconds> clock_offset_;
    QFont text_font_;
    std::map<QString, QPixmap> icons_;
    int canvas_width_ = 1;
    int canvas_height_ = FOOTER_SIZE;
    QPixmap canvas_;
    std::vector<FooterElement> drawn_;
    int redraws_ = 0;
};

}  // namespace kestro
