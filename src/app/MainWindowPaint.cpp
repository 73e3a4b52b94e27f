/*
 * Builds the main window's picture as an ordered list of drawing operations. PaintMainWindow draws
 * the title buttons, the help panel when open, the keyboard picture with its lit keys and the
 * bottom bar, then hands over to PaintPanel, which draws the lighting section, the lower sections
 * at their current layout positions and any open list last. Each Painter appends to the shared
 * vector in call order, so anything appended later is drawn over what came before. Painting also
 * changes state: every drawn slider writes its position into the working config, and the
 * report-rate slider may be re-placed.
 */
#include "app/MainWindowRules.h"

#include "config/KeyLayout.h"
#include "config/ShownText.h"

#include <cstdio>

namespace varkel {

namespace {

constexpr Rgb kWhite {255, 255, 255};
constexpr Rgb kBlack {0, 0, 0};
// Fill of an undrawn list row; the row whose index equals m_hoveredEffectRow or
// m_hoveredResponseRow gets kRowHovered instead.
constexpr Rgb kRowNormal {59, 59, 59};
constexpr Rgb kRowHovered {80, 0, 0};
// The unlit picture is drawn whole; the lit one is only ever drawn a key's rectangle at a time,
// through litKey.
constexpr const char* kKeyboardPicture = "kb_BK.png";
constexpr const char* kLitKeyboardPicture = "kb_hl.png";

// Appends the drawing operations in the order they are given.
class Painter {
public:
    // Holds a reference, so the vector must outlive the painter; PaintPanel and PaintLighting each
    // make their own Painter over the same vector, and their operations interleave in call order.
    explicit Painter(std::vector<PaintOp>& ops) : m_ops(ops) {}

    void image(std::string file, int x, int y) { m_ops.emplace_back(std::in_place_type<DrawImageOp>, std::move(file), x, y); }
    void label(std::string text, int x, int y, int height, Rgb colour = kWhite)
    {
        m_ops.emplace_back(std::in_place_type<DrawLabelOp>, std::move(text), x, y, colour, height, kMainWindowFace);
    }
    // Passes the key's rectangle within the lit picture together with the keyboard picture's
    // position, so the lit piece is tied to the same key of the unlit picture.
    void litKey(int k)
    {
        const KeyRect& r = keyRect(k);
        m_ops.emplace_back(std::in_place_type<DrawImagePartOp>, kLitKeyboardPicture, PixelBox {r.left, r.top, r.right, r.bottom},
                           kKeyboardPictureX, kKeyboardPictureY);
    }
    void box(PixelBox b, Rgb colour) { m_ops.emplace_back(std::in_place_type<FillBoxOp>, b, colour); }
    void slider(SliderDrawing d) { m_ops.emplace_back(std::in_place_type<DrawSliderOp>, std::move(d)); }
    // Visibility and placement operations act on the separate slider windows rather than drawing
    // pixels; a slider can be drawn and still end up hidden.
    void show(SliderControl c) { m_ops.emplace_back(std::in_place_type<SetSliderVisibleOp>, c, Visibility::Shown); }
    void hide(SliderControl c) { m_ops.emplace_back(std::in_place_type<SetSliderVisibleOp>, c, Visibility::Hidden); }
    void place(SliderControl c, PixelBox rect) { m_ops.emplace_back(std::in_place_type<PlaceSliderOp>, c, rect); }

private:
    std::vector<PaintOp>& m_ops;
};

// The pattern must take exactly one int; output longer than 31 characters is cut off by snprintf.
// Example: "%d ms" with 10 gives "10 ms".
std::string Format(const char* pattern, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The chosen and the other picture of an on/off pair: "Enable.png" marks the
// chosen value, the left choice standing for on.
void OnOffChoice(Painter& p, uint8_t value, int leftX, int rightX, int y)
{
    // Value 0 puts Disable.png on the left and Enable.png on the right; any nonzero value swaps
    // them, so Enable.png always sits on the current choice.
    p.image(value == 0 ? "Disable.png" : "Enable.png", leftX, y);
    p.image(value == 0 ? "Enable.png" : "Disable.png", rightX, y);
}

} // namespace

DisplayList MainWindowRules::PaintMainWindow(DeviceConfig& working, std::string_view webAddress)
{
    DisplayList list;
    Painter p(list.ops);
    p.image("button-help-normal.png", 936, 5);
    // The three help lines sit 25 pixels apart from y 25, matching the rows that HelpPanelClick
    // tests: the address line, the driver-update line, then the version line, which does nothing.
    if (m_helpPanelOpen) {
        p.image("HelpWindow.png", 830, 22);
        p.label(std::string(webAddress), 850, 25, 15, kBlack);
        p.label(VARKEL_TEXT("Display", "驱动更新"), 850, 50, 15, kBlack);
        // The version text is a plain literal and is never translated.
        p.label("Ver1.0", 850, 75, 15, kBlack);
    }
    p.image("button-min-normal.png", 957, 5);
    p.image("button-close-normal.png", 978, 5);
    p.image("logo.png", 19, 32);
    // Drawn after the help panel, the keyboard covers whatever part of it they share.
    p.image(kKeyboardPicture, kKeyboardPictureX, kKeyboardPictureY);
    // The hovered key is lit before the changed keys, so a hovered key that is also changed is
    // drawn twice.
    if (m_hoveredKey != kNoKey && m_hoveredKey < kKeyPositions)
        p.litKey(m_hoveredKey);
    // The left Windows key is marked when Win lock clears its bit, but is never lit.
    constexpr int kLeftWindowsKey = 96;
    // Any nonzero mark counts as changed.
    for (int k = 0; k < kKeyPositions; ++k) {
        if (k != kLeftWindowsKey && m_keyChanged[static_cast<std::size_t>(k)] != 0)
            p.litKey(k);
    }
    // The cancel picture backs both the restore button at 800 and the cancel button at 862; each
    // label is placed 10 pixels to the right of its picture.
    p.image("button-cancel-normal.png", 800, 605);
    p.image("button-cancel-normal.png", 862, 605);
    p.image("button-save-normal.png", 924, 605);
    p.image("text.png", 96, 610);
    p.image("Config.png", 17, 603);
    p.label(VARKEL_TEXT("Display", "恢复"), 810, 612, 15);
    p.label(VARKEL_TEXT("Display", "取消"), 872, 612, 15);
    p.label(VARKEL_TEXT("Display", "保存"), 934, 612, 15);
    // The panel comes after the bottom bar, so an open list drawn by PaintPanel covers anything
    // below it.
    PaintPanel(working, list.ops);
    return list;
}

void MainWindowRules::PaintLighting(DeviceConfig& working, std::vector<PaintOp>& ops)
{
    Painter p(ops);
    p.image("itemBK.png", 19, 110);
    p.label(VARKEL_TEXT("Display", "灯光"), 30, 112, 15);
    // A collapsed lighting section keeps only its header and hides both lighting sliders, so
    // neither of their positions is stored by this paint.
    if (m_sections.lightingCollapsed) {
        p.hide(SliderControl::Speed);
        p.hide(SliderControl::Brightness);
        return;
    }
    p.image("LEDEffect_open.png", 19, 130);
    p.label(VARKEL_TEXT("Display", "效果"), 28, 137, 15);
    p.image("灯光选项条.png", 28, 158);

    const uint8_t effect = working.lightEffect();
    // Steady and every effect numbered 50 or higher have no speed slider; for the rest the speed
    // slider is drawn, which stores its position, even while the effect list hides it.
    if (effect == panel::kSteadyEffect || effect >= 50) {
        p.hide(SliderControl::Speed);
    } else {
        p.slider(DrawSlider(SliderControl::Speed, working));
        if (!m_effectListOpen) {
            p.show(SliderControl::Speed);
            p.label(VARKEL_TEXT("Display", "频率"), 28, 265, 13);
            p.label(VARKEL_TEXT("Display", "慢"), 30, 295, 13);
            p.label(VARKEL_TEXT("Display", "快"), 230, 295, 13);
        }
    }

    // The brightness labels are drawn in every case, but the slider (and with it the stored
    // brightness) only while the effect list is closed.
    p.label(VARKEL_TEXT("Display", "亮度"), 28, 217, 13);
    p.label(VARKEL_TEXT("Display", "暗"), 30, 247, 13);
    p.label(VARKEL_TEXT("Display", "亮"), 230, 247, 13);
    if (m_effectListOpen) {
        p.hide(SliderControl::Brightness);
    } else {
        p.show(SliderControl::Brightness);
        p.slider(DrawSlider(SliderControl::Brightness, working));
    }

    // All four arrows are drawn disabled first and the current direction's enabled picture is
    // drawn on top; a direction outside the four leaves all of them disabled. The order by x is
    // top 29, bottom 79, right 129, left 179.
    if (effect == panel::kWaveEffect) {
        p.label(VARKEL_TEXT("Display", "方向"), 29, 177, 15);
        p.image("Direction-T-Disable.png", 29, 197);
        p.image("Direction-B-Disable.png", 79, 197);
        p.image("Direction-R-Disable.png", 129, 197);
        p.image("Direction-L-Disable.png", 179, 197);
        switch (working.lightDirection()) {
        case panel::kDirectionLeft: p.image("Direction-L-Enable.png", 179, 197); break;
        case panel::kDirectionRight: p.image("Direction-R-Enable.png", 129, 197); break;
        case panel::kDirectionTop: p.image("Direction-T-Enable.png", 29, 197); break;
        case panel::kDirectionBottom: p.image("Direction-B-Enable.png", 79, 197); break;
        default: break;
        }
    }

    // Drawn over the effect bar picture at the same y; an effect without a name leaves the bar
    // blank.
    if (const auto name = EffectName(effect))
        p.label(std::string(*name), 28, 158, 14);
}

void MainWindowRules::PaintPanel(DeviceConfig& working, std::vector<PaintOp>& ops)
{
    // Computed once from the sections' collapsed flags, so every section below lighting is drawn
    // where ButtonAtPoint tests it.
    const PanelLayout l = layout();
    Painter p(ops);

    PaintLighting(working, ops);

    p.image("MacroManagementBK.png", l.macro.x, l.macro.y);
    p.image("宏管理器按钮-3.png", 28, l.macro.y + 10);
    p.label(VARKEL_TEXT("Display", "宏管理器"), 29, l.macro.y + 12, 15);

    const int gy = l.gameMode.y;
    p.image(m_sections.gameModeCollapsed ? "gamemode_Close.png" : "gamemode_open.png", l.gameMode.x, gy);
    p.label(VARKEL_TEXT("Display", "游戏模式      Win Lock模式"), 28, gy + 3, 15);
    if (!m_sections.gameModeCollapsed) {
        // Game mode's pair sits at x 27 and 78, Win lock's at 144 and 198, each with its label
        // about 16 pixels to the right.
        OnOffChoice(p, working.gameMode(), 27, 78, gy + 33);
        p.label(VARKEL_TEXT("Display", "开启"), 43, gy + 31, 13);
        p.label(VARKEL_TEXT("Display", "关闭"), 94, gy + 31, 13);
        OnOffChoice(p, working.winLock(), 144, 198, gy + 33);
        p.label(VARKEL_TEXT("Display", "开启"), 161, gy + 31, 13);
        p.label(VARKEL_TEXT("Display", "关闭"), 213, gy + 31, 13);
    }

    const int ry = l.response.y;
    p.image(m_sections.responseCollapsed ? "responsetime_close.png" : "responsetime_open.png", l.response.x, ry);
    p.label(VARKEL_TEXT("Display", "按键响应时间"), 30, ry + 2, 15);
    if (!m_sections.responseCollapsed) {
        p.image("灯光选项条.png", 28, ry + 28);
        // Shows twice the stored value: a stored response time of 4 reads "8 ms".
        p.label(Format("%d ms", 2 * working.responseTime()), 100, ry + 28, 15);
    }

    const int py = l.reportRate.y;
    if (m_sections.reportRateCollapsed) {
        p.image("reportrate_Close.png", l.reportRate.x, py);
        p.label(VARKEL_TEXT("Display", "USB报告率"), 30, py + 2, 15);
        p.hide(SliderControl::ReportRate);
    } else {
        p.image("reportrate_Open.png", l.reportRate.x, py);
        p.label(VARKEL_TEXT("Display", "USB报告率"), 30, py + 2, 15);
        // Re-placed only when the section's y differs from the last placement. Because
        // m_reportSliderY starts at 0, the first open paint places it. The window sits 9 pixels
        // right and 23 down from the section, sized by the model's track.
        if (py != m_reportSliderY) {
            SliderSlot& slot = m_sliders[SliderSlotOf(SliderControl::ReportRate)];
            const auto& g = slot.model.geometry();
            slot.rect = {l.reportRate.x + 9, py + 23, l.reportRate.x + 9 + g.trackWidth, py + 23 + g.trackHeight};
            p.place(SliderControl::ReportRate, slot.rect);
            m_reportSliderY = py;
        }
        // Drawn on every paint of the open section, which also stores the report rate into the
        // working config.
        p.slider(DrawSlider(SliderControl::ReportRate, working));
        p.show(SliderControl::ReportRate);
    }

    // Drawn last so the rows cover the sections beneath. Row i starts at kEffectListTop + i ×
    // kListRowHeight and is labelled from kEffects[i], so kEffects needs at least kEffectRows
    // entries. The lighting sliders are hidden here as well as in PaintLighting.
    if (m_effectListOpen) {
        p.hide(SliderControl::Speed);
        p.hide(SliderControl::Brightness);
        for (int i = 0; i < kEffectRows; ++i) {
            const int top = kEffectListTop + kListRowHeight * i;
            p.box({kEffectListLeft, top, kEffectListRight, top + kListRowHeight},
                  i == m_hoveredEffectRow ? kRowHovered : kRowNormal);
            p.label(std::string(panel::kEffects[static_cast<std::size_t>(i)].name), kEffectListLeft, top, 15);
        }
    }

    // Unlike the effect list, this list starts at a layout position that moves with the sections
    // above it; its labels are indented 70 pixels.
    if (m_responseListOpen) {
        const PanelPoint q = l.responseList;
        p.hide(SliderControl::Speed);
        p.hide(SliderControl::Brightness);
        for (int i = 0; i < kResponseRows; ++i) {
            const int top = q.y + kListRowHeight * i;
            p.box({q.x, top, q.x + kResponseListWidth, top + kListRowHeight},
                  i == m_hoveredResponseRow ? kRowHovered : kRowNormal);
            p.label(std::string(panel::kResponseTimes[static_cast<std::size_t>(i)].name), q.x + 70, top, 16);
        }
    }
}

// Also includes main.png, which the paint code here never names, and Thumb.png, which only
// DrawSlider names.
std::vector<std::string> MainWindowPictureNames()
{
    return {
        "main.png", "logo.png", "kb_BK.png", "kb_hl.png", "text.png", "Config.png", "HelpWindow.png",
        "button-help-normal.png", "button-min-normal.png", "button-close-normal.png", "button-cancel-normal.png",
        "button-save-normal.png", "itemBK.png", "LEDEffect_open.png", "灯光选项条.png", "Direction-T-Disable.png",
        "Direction-B-Disable.png", "Direction-L-Disable.png", "Direction-R-Disable.png", "Direction-T-Enable.png",
        "Direction-B-Enable.png", "Direction-L-Enable.png", "Direction-R-Enable.png", "MacroManagementBK.png",
        "宏管理器按钮-3.png", "gamemode_Close.png", "gamemode_open.png", "Disable.png", "Enable.png",
        "responsetime_close.png", "responsetime_open.png", "reportrate_Close.png", "reportrate_Open.png", "Thumb.png",
    };
}

} // namespace varkel
