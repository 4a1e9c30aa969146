#include "ui/panels/attendance_panel.h"

#include <QLabel>
#include <QPainter>
#include <QStackedLayout>

#include "ui/i18n/languages.h"
#include "ui/style/palette.h"
#include "ui/style/style.h"
#include "ui/widgets/plain_label.h"

namespace kestro {

namespace {

// In design pixels, scaled with the screen as the fonts and photos are.
constexpr int CARD_HEIGHT = 132;  // 100 photo + padding; room for three text lines
constexpr int PHOTO_SIZE = 100;
constexpr int SEPARATOR_HEIGHT = 2;
constexpr int ROW_PADDING = 2;

int row_height() {
    return style::px(CARD_HEIGHT + SEPARATOR_HEIGHT + 2 * ROW_PADDING);
}

}  // namespace

namespace {

// In the language in use, whichever it was when the card was made.
QString shown_event_text(const Card& card) {
    // A card without a source text keeps the event_text it was made with, even after a switch of
    // language.
    return card.event_source.empty() ? card.event_text : translated(card.event_source);
}

}  // namespace

// The photo cache must not be null: sync dereferences it for each new entry.
AttendanceModel::AttendanceModel(QObject* parent, std::shared_ptr<PhotoCache> photos)
    : QAbstractListModel(parent), photos_(std::move(photos)) {}

int AttendanceModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows exist only under the invalid root index, and no row has children.
    return parent.isValid() ? 0 : static_cast<int>(cards_.size());
}

QVariant AttendanceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Card& c = card(index.row());
    if (role == Qt::DisplayRole)
        return shown_event_text(c) + " " + c.name_line + " " + c.time_line;
    // What a screen reader says of an entry, as a card says it.
    if (role == Qt::AccessibleTextRole)
        return shown_event_text(c) + ", " + c.name_line + ", " + c.time_line;
    return {};
}

// With three cards, row 0 gives cards_[2], the newest, and row 2 gives cards_[0]. The row must be
// below rowCount(), since nothing is checked here.
const Card& AttendanceModel::card(int row) const {
    return cards_[cards_.size() - 1 - static_cast<std::size_t>(row)];
}

void AttendanceModel::sync(const EventList& events) {
    while (seen_ < events.size()) {
        // seen_ counts entries, not cards, and moves on before the card is made, so an entry that
        // yields none is passed over once and not tried again.
        const auto& [report, thumbnail] = events[seen_++];
        auto made = make_card(report, thumbnail, *photos_);
        if (!made)
            continue;  // logged; later events still show
        // Announced at row 0 although the card goes to the vector's end, because card() reverses
        // the order. The view has to be told before and after the change.
        beginInsertRows({}, 0, 0);
        cards_.push_back(std::move(*made));
        endInsertRows();
    }
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {style::px(AttendancePanel::PANEL_WIDTH), row_height()};
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const auto* model = static_cast<const AttendanceModel*>(index.model());
    const Card& card = model->card(index.row());
    const int padding = style::px(ROW_PADDING);
    const int card_height = style::px(CARD_HEIGHT);
    const QRect row = option.rect.adjusted(padding, padding, -padding, -padding);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawPixmap(row.left() + style::px(10),
                        row.top() + (card_height - style::px(PHOTO_SIZE)) / 2, card.photo);

    const int text_left = row.left() + style::px(10 + PHOTO_SIZE + 20);
    const QFont event_font = style::font(palette::RESULT_VIEW_EVENT_TEXT_SIZE);
    const QFont text_font = style::font(palette::RESULT_VIEW_TEXT_SIZE);
    const QFontMetrics event_metrics(event_font);
    const QFontMetrics text_metrics(text_font);
    const int block = event_metrics.height() + 2 * text_metrics.height();
    int y = row.top() + std::max(0, (card_height - block) / 2);
    painter->setFont(event_font);
    painter->setPen(card.event_color);
    painter->drawText(QPoint(text_left, y + event_metrics.ascent()), shown_event_text(card));
    y += event_metrics.height();
    painter->setFont(text_font);
    painter->setPen(QColor(palette::BLACK_90));
    painter->drawText(
        QPoint(text_left, y + text_metrics.ascent()),
        text_metrics.elidedText(card.name_line, Qt::ElideRight, row.right() - text_left));
    y += text_metrics.height();
    painter->setPen(QColor(palette::BLACK_80));
    painter->drawText(QPoint(text_left, y + text_metrics.ascent()), card.time_line);

    // The entry the keyboard is on, while the list has the focus: the
    // ring Capture wears.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        painter->setPen(QPen(QColor(style::FOCUS_RING_COLOUR), style::focus_ring_width()));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(row).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }
    // A single card stands alone; with more, every row has its separator.
    if (model->rowCount() > 1) {
        painter->fillRect(QRect(row.left() + style::px(20), row.top() + card_height,
                                row.width() - style::px(40), style::px(SEPARATOR_HEIGHT)),
                          QColor(palette::RESULT_VIEW_SEPARATOR_COLOR));
    }
    painter->restore();
}

AttendancePanel::AttendancePanel(QWidget* parent, std::shared_ptr<const EventList> event_reports,
                                 std::shared_ptr<PhotoCache> photos)
    : QWidget(parent), event_reports_(std::move(event_reports)) {
    setObjectName("AttendancePanel");
    setFixedWidth(style::px(PANEL_WIDTH + 10));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(5, 5, 5, 5);

    no_events_ = new PlainLabel(this);
    keep_translated(no_events_, [this] {
        no_events_->setText(tr("No Events"));
        // The cards' event texts are painted in the language in use.
        if (list_ != nullptr)
            list_->viewport()->update();
    });
    // In the list's first row, where the newest event will appear.
    no_events_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    no_events_->setContentsMargins(0, 10, 0, 0);
    no_events_->setFont(style::font(15));
    no_events_->setFixedWidth(style::px(PANEL_WIDTH));
    no_events_->setStyleSheet(QString("color: %1;").arg(palette::BLACK_80));

    model_ = new AttendanceModel(this, std::move(photos));
    list_ = new QListView(this);
    list_->setModel(model_);
    list_->setItemDelegate(new CardDelegate(list_));
    list_->setUniformItemSizes(true);  // rows are never measured one by one
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // Reached by Tab (the arrow keys then go through the entries), never
    // by a touch: a tap on the list leaves the focus where it was.
    list_->setFocusPolicy(Qt::TabFocus);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setStyleSheet(QString("QListView { background-color: %1; }").arg(palette::BLACK_10));
    stack_->addWidget(no_events_);
    stack_->addWidget(list_);
    update_view();
}

void AttendancePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Whole entries only: as many as fit, none cut off at the bottom (the
    // scroll bar says there are more).
    const int room =
        height() - stack_->contentsMargins().top() - stack_->contentsMargins().bottom();
    list_->setMaximumHeight(std::max(1, room / row_height()) * row_height() +
                            2 * list_->frameWidth());
}

// To be called after entries are added to the shared list, since nothing here watches it.
void AttendancePanel::update_view() {
    model_->sync(*event_reports_);
    // Asks the model after the sync, not the event list, because entries may have yielded no card.
    // The cast gives both branches one type.
    stack_->setCurrentWidget(model_->rowCount() == 0 ? static_cast<QWidget*>(no_events_) : list_);
}

bool AttendancePanel::showing_no_events() const {
    return stack_->currentWidget() == no_events_;
}

}  // namespace kestro
