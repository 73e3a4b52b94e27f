#pragma once

// Shared look of the pictures: the palette, fonts and the few shapes every
// window repeats. Every picture is opaque and carries the background it is
// copied onto, so pictures that sit on a window are cut from that window's
// own background and drawn on.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <map>
#include <set>
#include <string_view>

namespace artgen {

namespace palette {
// Surfaces, from the deepest up.
inline const QColor kWindowTop {0x1b, 0x1b, 0x1f};
inline const QColor kWindowBottom {0x0f, 0x0f, 0x12};
inline const QColor kWell {0x13, 0x13, 0x16};       // list wells and the keyboard plate
inline const QColor kPanel {0x17, 0x17, 0x1a};      // the main window's option column
inline const QColor kBody {0x1f, 0x1f, 0x23};       // an open section
inline const QColor kHeaderTop {0x2e, 0x2e, 0x34};  // section headers
inline const QColor kHeaderBottom {0x26, 0x26, 0x2b};
inline const QColor kEdge {0x2a, 0x2a, 0x30};       // hairlines and frames
inline const QColor kEdgeLight {0x3c, 0x3c, 0x43};
inline const QColor kControl {0x31, 0x31, 0x37};    // neutral buttons
inline const QColor kControlOver {0x3d, 0x3d, 0x44};
inline const QColor kTrack {0x3a, 0x3a, 0x41};
inline const QColor kListRow {59, 59, 59};          // the drop-down lists' rows
// The reds.
inline const QColor kAccent {0xc8, 0x32, 0x3a};
inline const QColor kAccentLight {0xe5, 0x48, 0x4f};
inline const QColor kAccentDeep {0x8a, 0x22, 0x28};
inline const QColor kSelection {102, 46, 47};
inline const QColor kHover {80, 0, 0};
// Text.
inline const QColor kText {0xf2, 0xf2, 0xf4};
inline const QColor kTextDim {0x9c, 0x9c, 0xa6};
inline const QColor kTextFaint {0x66, 0x66, 0x70};
// The key assignment dialog's own greys: its tree fills with (30, 30, 30) and
// the check box label is refilled with (35, 35, 35).
inline const QColor kTreeBackground {30, 30, 30};
inline const QColor kDialogBand {35, 35, 35};
} // namespace palette

// The language of the words drawn into the pictures: artgen draws one
// picture set per language (--lang).
enum class Language { Chinese, English };
void SetLanguage(Language language);
bool English();
// The words in the language being drawn.
QString Words(const char16_t* chinese, const char* english);

enum class Face { Latin, Chinese };
QFont Font(Face face, int pixelSize, QFont::Weight weight = QFont::Normal, double letterSpacing = 0);

// The scale the pictures are drawn at: 1, or 2 for high-DPI screens. Every
// drawing is written in 1x coordinates; at 2 its images hold twice the pixels
// each way (device pixel ratio 2), so lines and text land on the finer grid
// instead of being doubled afterwards.
void SetScale(int scale);
int Scale();

// An image of width x height 1x pixels at the drawing scale.
QImage NewImage(int width, int height, QImage::Format format = QImage::Format_RGB32);
// The whole image in 1x coordinates.
QRectF Area(const QImage& image);
// An opaque image of the given size, filled with a colour.
QImage Blank(int width, int height, const QColor& fill);
// The part of a window's background that a picture is copied onto; also any
// part of a picture, in 1x coordinates.
QImage Cut(const QImage& background, int x, int y, int width, int height);

// A painter with antialiasing for shapes and text.
void Prepare(QPainter& painter);

QPainterPath Rounded(const QRectF& rect, double radius);
// Rounded only at the bottom corners (section bodies hang under a header).
QPainterPath RoundedBottom(const QRectF& rect, double radius);

void Text(QPainter& painter, const QRectF& rect, int flags, const QString& text, const QFont& font,
          const QColor& colour);

enum class ButtonKind { Neutral, Primary };
enum class Hover { No, Yes };
// A push button face filling rect.
void ButtonFace(QPainter& painter, const QRectF& rect, ButtonKind kind, Hover hover, double radius = 4);

// A section header bar with the red mark on its left.
void SectionHeader(QPainter& painter, const QRectF& rect);

// The window buttons of a title band.
enum class Glyph { Help, Minimise, Close };
void WindowButton(QPainter& painter, const QRectF& rect, Glyph glyph, Hover hover);

// A round choice (off: ring; on: red with a light centre) centred in rect.
void Choice(QPainter& painter, const QRectF& rect, bool on);
// A square check box, ticked or not.
void CheckBox(QPainter& painter, const QRectF& rect, bool ticked);

// A frameless dialog's background: a gradient, a one-pixel frame, a title band
// of the given height with a red line along its top.
QImage DialogBackground(int width, int height, int titleBand);

// Collects the pictures and bitmaps as they are drawn and writes them out; at
// scale 2 each file is named as its 1x file with "@2x" before the extension.
class Output {
public:
    Output(QString pictureRoot, QString bitmapFolder);
    void Picture(std::u16string_view folder, std::u16string_view name, const QImage& image);
    void Bitmap(int id, const QImage& image);
    // Whether every name of the picture list and every embedded bitmap was
    // written once, with the bitmaps at their sizes; reports what is not.
    [[nodiscard]] bool Complete() const;
    [[nodiscard]] bool Failed() const { return m_failed; }

private:
    QString m_pictureRoot;
    QString m_bitmapFolder;
    std::set<std::pair<std::u16string, std::u16string>> m_pictures;
    std::map<int, QSize> m_bitmaps;
    bool m_failed = false;
};

// The drawing of each window's pictures.
void DrawMainWindow(Output& out);
void DrawKeyboard(QImage& picture, bool lit);
void DrawDialogs(Output& out);
void DrawBrand(Output& out);
// The program's icon, size x size pixels with a transparent background.
QImage AppIcon(int size);

} // namespace artgen
