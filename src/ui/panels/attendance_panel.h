#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <memory>
#include <utility>
#include <vector>

#include "ui/panels/result_view.h"

class QLabel;
class QStackedLayout;

namespace kestro {

using EventEntry = std::pair<EventReport, Thumbnail>;
using EventList = std::vector<EventEntry>;

// The shown cards, newest first. Adding an event builds one card and inserts
// one row, whatever came before.
class AttendanceModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit AttendanceModel(QObject* parent, std::shared_ptr<PhotoCache> photos);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Takes in the entries of `events` not seen yet (events only grow).
    void sync(const EventList& events);
    const Card& card(int row) const;

  private:
    std::shared_ptr<PhotoCache> photos_;
    std::vector<Card> cards_;  // oldest first; row r shows cards_[size - 1 - r]
    std::size_t seen_ = 0;
};

// Paints a card with its separator straight onto the list: no widgets per row.
class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The recent-activity list: every event since the screen was built,
// newest first, or "No Events".
class AttendancePanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int PANEL_WIDTH = 400;

    AttendancePanel(QWidget* parent, std::shared_ptr<const EventList> event_reports,
                    std::shared_ptr<PhotoCache> photos);

    void update_view();

    AttendanceModel* model() const { return model_; }
    QListView* list() const { return list_; }
    bool showing_no_events() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::shared_ptr<const EventList> event_reports_;
    AttendanceModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* no_events_ = nullptr;
    QStackedLayout* stack_ = nullptr;
};

}  // namespace kestro
