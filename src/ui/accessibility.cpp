/*
 * Gives Qt an accessible interface with a fitting role, name and text for the kiosk's own widgets
 * and for labels marked by a property. One factory is registered with Qt, which calls it with a
 * class name and an object when an interface is wanted; the factory picks a wrapper from the class
 * name or the property. The wrappers keep no copy of any text: they read the widget at the moment
 * they are asked. What a wrapper does not answer itself goes to QAccessibleWidget.
 */
#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QRegularExpression>

#include "ui/widgets/link_label.h"

namespace kestro {

namespace {

// A message that shows by itself: its text is its name.
class AccessibleAlert : public QAccessibleWidget {
  public:
    explicit AccessibleAlert(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::AlertMessage) {}

    // A name set on the widget wins over the label's text. An alert that is not a QLabel and has
    // no name set gets whatever the base class answers.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                return label->text();
        }
        return QAccessibleWidget::text(t);
    }
};

// A label whose text changes all the time (the clock): one fixed name, and
// its text, read when asked (as its text and its description), with no
// change announced.
class AccessibleOnDemand : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit AccessibleOnDemand(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    // Qt finds the text interface through this call. With two base classes the pointer must be
    // cast to the wanted one before it becomes a void*, or the caller would use the wrong part of
    // the object.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The name is left to the base class, so it stays the fixed one; only the description follows
    // the changing text.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description)
            return shown();
        return QAccessibleWidget::text(t);
    }

    // The text interface: the label's text, read only.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // `end` is exclusive: for "12:34", 0 to 2 gives "12". An `end` past the text gives what there
    // is.
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // The whole text is reported as one run without attributes, from 0 to its length.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

  private:
    // The cast holds because the constructor takes nothing but a QLabel.
    QString shown() const { return static_cast<const QLabel*>(widget())->text(); }
};

// A title or caption: its text is its name.
class AccessibleHeading : public QAccessibleWidget {
  public:
    explicit AccessibleHeading(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

class AccessibleLink : public QAccessibleWidget {
  public:
    explicit AccessibleLink(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    // The label's text is markup, so its tags are cut from the spoken name: "<a href='x'>Help</a>"
    // gives "Help". The cut is made on a copy; the label keeps its markup. The target is given as
    // the value.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QLabel*>(widget())->text().remove(
                QRegularExpression("<[^>]*>"));
        if (t == QAccessible::Value)
            return static_cast<const LinkLabel*>(widget())->href();
        return QAccessibleWidget::text(t);
    }

    // Press comes first, ahead of the actions the base class offers.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction())
            static_cast<LinkLabel*>(widget())->activate();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Qt tries an object's class name first, then those of its base classes, until a factory answers;
// null means "not ours". The order of the tests matters: an alert stays an alert even with HEADING
// set, and a heading is known by its property whatever kind of QLabel it is.
QAccessibleInterface* kiosk_widgets(const QString& class_name, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return nullptr;
    if (class_name == QLatin1String("kestro::Toast") ||
        class_name == QLatin1String("kestro::ResultView") ||
        class_name == QLatin1String("kestro::Announcer"))
        return new AccessibleAlert(widget);
    if (widget->property(HEADING).toBool()) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            return new AccessibleHeading(label);
    }
    if (class_name == QLatin1String("kestro::PreviewView"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (class_name == QLatin1String("QLabel") && widget->property(TEXT_ON_DEMAND).toBool())
        return new AccessibleOnDemand(static_cast<QLabel*>(widget));
    if (class_name == QLatin1String("kestro::LinkLabel"))
        return new AccessibleLink(static_cast<LinkLabel*>(widget));
    return nullptr;
}

}  // namespace

// The property goes first because setText() can make Qt ask for the label's interface, and one
// made before the property is set would not be a heading.
void set_heading_text(QLabel* label, const QString& text) {
    label->setProperty(HEADING, true);
    label->setText(text);
}

void install_accessibility_roles() {
    QAccessible::installFactory(kiosk_widgets);
}

}  // namespace kestro
