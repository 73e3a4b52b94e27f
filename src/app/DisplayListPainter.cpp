#include "app/DisplayListPainter.h"

#include "config/ShownText.h"
#include "controls/Drawing.h"

#include <QCoreApplication>
#include <QRegion>

#include <variant>

namespace varkel {

namespace {

QColor ToColour(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Labels are written in Chinese and shown in the language of the installed
// translation; a text it lacks stays as written.
QString Shown(const std::string& text)
{
    return QCoreApplication::translate(kDisplayTextContext, text.c_str());
}

void PaintBitmapPart(QPainter& surface, const DrawBitmapPartOp& op)
{
    const PixelBox& p = op.part;
    if (p.empty())
        return;
    CopyImagePart(surface, LoadResourceBitmap(op.bitmapId, PictureScaleFor(surface)), p.left, p.top, p.right, p.bottom, op.originX + p.left,
                  op.originY + p.top);
}

void PaintImagePart(QPainter& surface, const QString& folder, const DrawImagePartOp& op, NameCase nameCase = NameCase::Exact)
{
    const PixelBox& p = op.part;
    DrawImagePart(surface, folder, FromUtf8(op.file), p.left, p.top, p.right, p.bottom, op.originX, op.originY, nameCase);
}

// One operation; the variant's alternatives in the order DisplayList.h lists them.
// Pictures smaller than this (in 1x pixels) are not worth cutting out of the
// background: each cut adds copies of its own.
constexpr int kCoverWorthSkipping = 64 * 64;

struct OpPainter {
    QPainter& surface;
    const QString& folder;
    SliderWindows* sliders;
    NameCase nameCase;

    void operator()(const DrawImageOp& op) const { DrawImageFile(surface, folder, FromUtf8(op.file), op.x, op.y, nameCase); }
    void operator()(const DrawImagePartOp& op) const { PaintImagePart(surface, folder, op, nameCase); }
    void operator()(const DrawBitmapPartOp& op) const { PaintBitmapPart(surface, op); }
    void operator()(const DrawLabelOp& op) const
    {
        const QString text = Shown(op.text);
        const QString face = FromUtf8(op.face);
        const int x = op.buttonRight > op.buttonLeft
                          ? LabelXOnButton(text, op.x, op.height, face, op.buttonLeft, op.buttonRight)
                          : op.x;
        DrawLabel(surface, text, x, op.y, ToColour(op.colour), op.height, face);
    }
    void operator()(const FillBoxOp& op) const
    {
        FillBox(surface, op.box.left, op.box.top, op.box.right, op.box.bottom, ToColour(op.colour));
    }
    void operator()(const DrawSliderOp& op) const { PaintSliderDrawing(surface, folder, op.drawing); }
    void operator()(const SetSliderVisibleOp& op) const
    {
        if (sliders)
            sliders->SetSliderVisible(op.control, op.visibility);
    }
    void operator()(const PlaceSliderOp& op) const
    {
        if (sliders)
            sliders->PlaceSlider(op.control, op.rect);
    }
};

// The parts of the background that no whole picture of the list covers. Every
// picture is copied opaque as it stands, so the background under one would be
// overwritten straight away; at 2x, copying it anyway costs a third of the
// repaint (the keyboard picture alone is a third of the window).
QRegion BackgroundShowing(const QString& folder, const DisplayList& list, NameCase nameCase, const QImage& background)
{
    QRegion showing(QRect(QPoint(0, 0), background.deviceIndependentSize().toSize()));
    for (const PaintOp& op : list.ops) {
        const auto* image = std::get_if<DrawImageOp>(&op);
        if (!image)
            continue;
        const QImage picture = LoadPicture(PicturePath(folder, FromUtf8(image->file), nameCase), kHighDpiPictureScale);
        // Small pictures would only split the background into more copies.
        const QSize size = picture.deviceIndependentSize().toSize();
        if (size.width() * size.height() >= kCoverWorthSkipping)
            showing -= QRect(QPoint(image->x, image->y), size);
    }
    return showing;
}

} // namespace

void PaintSliderDrawing(QPainter& surface, const QString& imageFolder, const SliderDrawing& drawing)
{
    PaintBitmapPart(surface, drawing.filledTrack);
    PaintBitmapPart(surface, drawing.emptyTrack);
    PaintImagePart(surface, imageFolder, drawing.thumb);
}

void RunPaintOps(QPainter& surface, const QString& imageFolder, std::span<const PaintOp> ops, SliderWindows* sliders,
                 NameCase nameCase)
{
    const OpPainter painter {surface, imageFolder, sliders, nameCase};
    for (const PaintOp& op : ops)
        std::visit(painter, op);
}

void PaintDisplayList(QPainter& window, const QString& imageFolder, const DisplayList& list, SliderWindows* sliders)
{
    const NameCase nameCase = list.namesIgnoreCase ? NameCase::Ignore : NameCase::Exact;
    const RepaintScope repaint;
    // Where the window's pixels are the 2x grid itself, the operations go
    // straight onto it: its backing store already hides a half-painted
    // window, and a canvas would add two copies of four times the pixels.
    if (const QPaintDevice* device = window.device(); device && device->devicePixelRatio() == kHighDpiPictureScale) {
        const QImage background =
            LoadPicture(PicturePath(imageFolder, FromUtf8(list.background), nameCase), kHighDpiPictureScale);
        if (background.isNull())
            return; // as an empty canvas: nothing is drawn
        for (const QRect& part : BackgroundShowing(imageFolder, list, nameCase, background))
            CopyImagePart(window, background, part.left(), part.top(), part.right() + 1, part.bottom() + 1, part.left(),
                          part.top());
        RunPaintOps(window, imageFolder, list.ops, sliders, nameCase);
        return;
    }
    Canvas canvas(imageFolder, FromUtf8(list.background), nameCase, PictureScaleFor(window));
    RunPaintOps(canvas.Surface(), imageFolder, list.ops, sliders, nameCase);
    canvas.CopyTo(window);
}

QImage RenderDisplayList(const QString& imageFolder, const DisplayList& list, SliderWindows* sliders, int scale)
{
    const NameCase nameCase = list.namesIgnoreCase ? NameCase::Ignore : NameCase::Exact;
    const RepaintScope repaint;
    Canvas canvas(imageFolder, FromUtf8(list.background), nameCase, scale);
    RunPaintOps(canvas.Surface(), imageFolder, list.ops, sliders, nameCase);
    return canvas.Finish();
}

} // namespace varkel
