#pragma once

#include <QAccessibleWidget>

namespace varkel {

class CBitSlider;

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

// Tells a screen reader that the slider's value changed.
void AnnounceSliderValue(CBitSlider& slider);

// Installs the factory that makes the interfaces of the painted controls;
// once per program.
void InstallControlsAccessibility();

} // namespace varkel
