#include "controls/ControlsAccessible.h"

#include "controls/BitSlider.h"

namespace varkel {

namespace {

QAccessibleInterface* MakeInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("varkel::CBitSlider") && object && object->isWidgetType())
        return new BitSliderAccessible(static_cast<CBitSlider*>(object));
    return nullptr;
}

} // namespace

BitSliderAccessible::BitSliderAccessible(CBitSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) { }

CBitSlider* BitSliderAccessible::slider() const { return static_cast<CBitSlider*>(widget()); }

void* BitSliderAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant BitSliderAccessible::currentValue() const { return slider()->model().position(); }

void BitSliderAccessible::setCurrentValue(const QVariant& value) { slider()->setPosition(value.toInt()); }

QVariant BitSliderAccessible::maximumValue() const { return slider()->model().rangeMax(); }

QVariant BitSliderAccessible::minimumValue() const { return slider()->model().rangeMin(); }

QVariant BitSliderAccessible::minimumStepSize() const { return slider()->model().lineSize(); }

void AnnounceSliderValue(CBitSlider& slider)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(&slider, slider.model().position());
    QAccessible::updateAccessibility(&event);
}

void InstallControlsAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&MakeInterface);
}

} // namespace varkel
