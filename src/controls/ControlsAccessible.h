#pragma once

#include <QAccessibleWidget>

#include <optional>
#include <vector>

namespace varkel {

class CBitSlider;
class CTransparentListBox;

// A window painted from pictures whose buttons have no widget of their own.
// It lists them in reading order, from the rules that paint and hit-test
// it; a screen reader sees each one as a child of the window, before the
// window's own widgets.
class PaintedControls {
public:
    virtual ~PaintedControls() = default;
    // How many the window shows now: the first ones of its list (a page may
    // show more of its own after the rest).
    virtual int paintedCount() const = 0;
    // In the language of the moment.
    virtual QString paintedName(int index) const = 0;
    // In window pixels.
    virtual QRect paintedRect(int index) const = 0;
    virtual QAccessible::Role paintedRole(int) const { return QAccessible::Button; }
    // For a check box or a radio button: whether it is ticked.
    virtual std::optional<bool> paintedChecked(int) const { return std::nullopt; }
    // For a page tab: whether its page is shown.
    virtual std::optional<bool> paintedSelected(int) const { return std::nullopt; }
    // What it holds beyond its name (a row's chosen path), if anything.
    virtual QString paintedDescription(int) const { return {}; }
    // What a click on it does.
    virtual void pressPainted(int index) = 0;
    // The one that has the keyboard focus, if any.
    virtual std::optional<int> paintedFocus() const { return std::nullopt; }
};

// The window of PaintedControls: its painted buttons, then its widgets.
class PaintedWindowAccessible final : public QAccessibleWidget {
public:
    explicit PaintedWindowAccessible(QWidget* window);
    ~PaintedWindowAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

private:
    int paintedCount() const;
    mutable std::vector<QAccessible::Id> m_parts;
};

// A transparent list: its rows are its children, named by their text, the
// chosen one selected; its value is the chosen row's text. Pressing a row
// chooses it as a click would.
class TransparentListAccessible final : public QAccessibleWidget {
public:
    explicit TransparentListAccessible(CTransparentListBox* list);
    ~TransparentListAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;

private:
    CTransparentListBox* list() const;
    mutable std::vector<QAccessible::Id> m_rows;
};

// The bitmap slider as a screen reader sees it: a slider whose value is the
// model's position, within the model's range; setting the value moves the
// thumb as a click there would. Its name is the label the owner paints
// beside it (the widget's accessibleName).
class BitSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit BitSliderAccessible(CBitSlider* slider);

    void* interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    CBitSlider* slider() const;
};

// The painted children of a window (those without an object of their own)
// as a screen reader read them when it was made; Announce() tells it what
// changed since: a name, a checked or selected state, children that came
// or went. Made before a press, announced after it.
class PaintedChanges {
public:
    explicit PaintedChanges(QWidget& window);
    void Announce();

private:
    struct Read {
        QString name;
        bool checked = false;
        bool selected = false;
    };
    static std::vector<Read> ReadNow(QAccessibleInterface* window);

    QWidget& m_window;
    std::vector<Read> m_before;
};

// Tells a screen reader that the list's chosen row changed (the row is
// selected, and focused with the list), or only its text (the row's name);
// either way the list's value is the chosen row's text.
void AnnounceListChoice(CTransparentListBox& list, bool rowChanged);

// Tells a screen reader that the slider's value changed.
void AnnounceSliderValue(CBitSlider& slider);

// Installs the factory that makes the interfaces of the painted controls;
// once per program.
void InstallControlsAccessibility();

} // namespace varkel
