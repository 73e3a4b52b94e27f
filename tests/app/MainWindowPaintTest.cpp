/*
 * Tests how MainWindowRules paints the main window into a DisplayList of PaintOp variants, and how
 * drawing a slider writes its position back into the working DeviceConfig. The helpers at the top
 * turn each op into one short text line, so a test can compare a whole sequence, find a line by
 * its text or prefix, or pick out the lit keys and slider drawings. Each test builds fresh rules
 * and a config, sets sections, marks, hover or slider positions, then paints and checks the lines
 * and the fields left in the config. Painting changes the config, so each test checks the fields
 * after the paint.
 */
#include "app/MainWindowRules.h"
#include "RulesTestImage.h"
#include "config/KeyLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace varkel;

namespace {

// Gives the short word for each slider used in the described lines; any value that is none of the
// three enumerators gives "?".
const char* Name(SliderControl c)
{
    switch (c) {
    case SliderControl::Speed: return "speed";
    case SliderControl::Brightness: return "brightness";
    case SliderControl::ReportRate: return "report";
    }
    return "?";
}

// One line per operation, short enough to compare whole sequences.
std::string Describe(const PaintOp& op)
{
    // Each PaintOp alternative gets its own prefix and fields; an alternative not handled here
    // gives an empty line.
    std::ostringstream s;
    if (const auto* i = std::get_if<DrawImageOp>(&op)) {
        s << "image " << i->file << " " << i->x << "," << i->y;
    } else if (const auto* p = std::get_if<DrawImagePartOp>(&op)) {
        s << "part " << p->file << " " << p->part.left << "," << p->part.top << "," << p->part.right << ","
          << p->part.bottom << " at " << p->originX << "," << p->originY;
    } else if (const auto* b = std::get_if<DrawBitmapPartOp>(&op)) {
        s << "bitmap " << b->bitmapId;
    } else if (const auto* l = std::get_if<DrawLabelOp>(&op)) {
        s << "label " << l->text << " " << l->x << "," << l->y << " h" << l->height;
        // White is the usual label colour and is left out so most lines stay short; the help
        // panel's black labels end in " rgb0,0,0".
        if (l->colour != Rgb {255, 255, 255})
            s << " rgb" << int(l->colour.red) << "," << int(l->colour.green) << "," << int(l->colour.blue);
    } else if (const auto* f = std::get_if<FillBoxOp>(&op)) {
        s << "fill " << f->box.left << "," << f->box.top << "," << f->box.right << "," << f->box.bottom << " rgb"
          << int(f->colour.red) << "," << int(f->colour.green) << "," << int(f->colour.blue);
    } else if (const auto* d = std::get_if<DrawSliderOp>(&op)) {
        s << "slider " << Name(d->drawing.control);
    } else if (const auto* v = std::get_if<SetSliderVisibleOp>(&op)) {
        s << (v->visibility == Visibility::Shown ? "show " : "hide ") << Name(v->control);
    } else if (const auto* pl = std::get_if<PlaceSliderOp>(&op)) {
        s << "place " << Name(pl->control) << " " << pl->rect.left << "," << pl->rect.top;
    }
    return s.str();
}

// One line per op, in paint order, so equal vectors mean the same ops in the same order.
std::vector<std::string> Describe(const DisplayList& list)
{
    std::vector<std::string> lines;
    for (const auto& op : list.ops)
        lines.push_back(Describe(op));
    return lines;
}

// Gives -1 when the line is absent, so ASSERT_GE(IndexOf(...), 0) checks that it is present.
// Comparing two indexes only means something when both lines are found.
std::ptrdiff_t IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    const auto it = std::ranges::find(lines, line);
    return it == lines.end() ? -1 : it - lines.begin();
}

// Matches a prefix, so a test can look for an op without spelling out its coordinates.
bool Contains(const std::vector<std::string>& lines, const std::string& prefix)
{
    return std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(prefix); });
}

// Keeps only the parts cut from kb_hl.png, in paint order and with repeats, so a key that is both
// hovered and changed shows up twice.
std::vector<std::string> LitKeys(const DisplayList& list)
{
    std::vector<std::string> lit;
    for (const auto& line : Describe(list)) {
        if (line.starts_with("part kb_hl.png"))
            lit.push_back(line);
    }
    return lit;
}

// Builds the expected lit-key line: the key's rectangle from keyRect is cut from kb_hl.png and
// drawn at 325,90, the same origin as the kb_BK.png keyboard picture.
std::string LitKey(int k)
{
    const KeyRect& r = keyRect(k);
    std::ostringstream s;
    s << "part kb_hl.png " << r.left << "," << r.top << "," << r.right << "," << r.bottom << " at 325,90";
    return s.str();
}

// Returns the first drawing of that slider in the list, or nullopt when the paint did not draw it.
std::optional<SliderDrawing> SliderIn(const DisplayList& list, SliderControl control)
{
    for (const auto& op : list.ops) {
        if (const auto* d = std::get_if<DrawSliderOp>(&op); d && d->drawing.control == control)
            return d->drawing;
    }
    return std::nullopt;
}

} // namespace

// The whole sequence for the window as it starts: every section closed.
TEST(PaintMainWindow, StartUpSequence)
{
    MainWindowRules rules;
    DeviceConfig working = FactoryImage();
    // The help panel is closed, so the URL given here is not drawn.
    const DisplayList list = rules.PaintMainWindow(working, "https://example.invalid");
    EXPECT_EQ(list.background, "main.png");
    // Every section is closed, so each section shows only its header. The speed, brightness and
    // report sliders are hidden, and none is drawn.
    const std::vector<std::string> expected {
        "image button-help-normal.png 936,5",
        "image button-min-normal.png 957,5",
        "image button-close-normal.png 978,5",
        "image logo.png 19,32",
        "image kb_BK.png 325,90",
        "image button-cancel-normal.png 800,605",
        "image button-cancel-normal.png 862,605",
        "image button-save-normal.png 924,605",
        "image text.png 96,610",
        "image Config.png 17,603",
        "label 恢复 810,612 h15",
        "label 取消 872,612 h15",
        "label 保存 934,612 h15",
        "image itemBK.png 19,110",
        "label 灯光 30,112 h15",
        "hide speed",
        "hide brightness",
        "image MacroManagementBK.png 19,140",
        "image 宏管理器按钮-3.png 28,150",
        "label 宏管理器 29,152 h15",
        "image gamemode_Close.png 19,188",
        "label 游戏模式      Win Lock模式 28,191 h15",
        "image responsetime_close.png 19,236",
        "label 按键响应时间 30,238 h15",
        "image reportrate_Close.png 19,276",
        "label USB报告率 30,278 h15",
        "hide report",
    };
    EXPECT_EQ(Describe(list), expected);
    // Nothing is drawn from a slider while the sections are closed.
    EXPECT_EQ(working, FactoryImage());
}

TEST(PaintMainWindow, OpenPanelSequence)
{
    MainWindowRules rules;
    // As the other tests here use them, the four flags are lighting, game mode, response and
    // report, in that order, and false opens a section; all four are open here.
    rules.setSections({false, false, false, false});
    DeviceConfig working = FactoryImage();
    // Effect 3 is the wave, and direction 2 lights the right arrow at 129,197. Game mode 1 and Win
    // Lock 0 light the first and the second pair of switches the opposite way round. Response time
    // 4 is shown as "8 ms", twice the field.
    working.setLightEffect(3);
    working.setLightDirection(2);
    working.setGameMode(1);
    working.setWinLock(0);
    working.setResponseTime(4);
    const auto lines = Describe(rules.PaintMainWindow(working, ""));
    // The panel starts at the lighting header; everything before it is the same as at start-up.
    const auto first = IndexOf(lines, "image itemBK.png 19,110");
    ASSERT_GE(first, 0);
    const std::vector<std::string> panel(lines.begin() + first, lines.end());
    // The lighting section pushes the sections below it down by 170 (macro 140 -> 310, game mode
    // 188 -> 358). The open game mode adds 32 more (response 236 -> 438). The report section moves
    // 276 -> 518, and its slider is placed 23 below the header. All four arrows are drawn disabled
    // first, then the chosen one again as enabled. Speed is drawn and then shown, while brightness
    // is shown and then drawn.
    const std::vector<std::string> expected {
        "image itemBK.png 19,110",
        "label 灯光 30,112 h15",
        "image LEDEffect_open.png 19,130",
        "label 效果 28,137 h15",
        "image 灯光选项条.png 28,158",
        "slider speed",
        "show speed",
        "label 频率 28,265 h13",
        "label 慢 30,295 h13",
        "label 快 230,295 h13",
        "label 亮度 28,217 h13",
        "label 暗 30,247 h13",
        "label 亮 230,247 h13",
        "show brightness",
        "slider brightness",
        "label 方向 29,177 h15",
        "image Direction-T-Disable.png 29,197",
        "image Direction-B-Disable.png 79,197",
        "image Direction-R-Disable.png 129,197",
        "image Direction-L-Disable.png 179,197",
        "image Direction-R-Enable.png 129,197",
        "label 波浪 28,158 h14",
        "image MacroManagementBK.png 19,310",
        "image 宏管理器按钮-3.png 28,320",
        "label 宏管理器 29,322 h15",
        "image gamemode_open.png 19,358",
        "label 游戏模式      Win Lock模式 28,361 h15",
        "image Enable.png 27,391",
        "image Disable.png 78,391",
        "label 开启 43,389 h13",
        "label 关闭 94,389 h13",
        "image Disable.png 144,391",
        "image Enable.png 198,391",
        "label 开启 161,389 h13",
        "label 关闭 213,389 h13",
        "image responsetime_open.png 19,438",
        "label 按键响应时间 30,440 h15",
        "image 灯光选项条.png 28,466",
        "label 8 ms 100,466 h15",
        "image reportrate_Open.png 19,518",
        "label USB报告率 30,520 h15",
        "place report 28,541",
        "slider report",
        "show report",
    };
    EXPECT_EQ(panel, expected);
}

TEST(PaintMainWindow, HelpPanelComesBeforeTheKeyboardPicture)
{
    MainWindowRules rules;
    DeviceConfig working = FactoryImage();
    // While the help panel is closed, no HelpWindow.png is drawn.
    EXPECT_FALSE(Contains(Describe(rules.PaintMainWindow(working, "file:///README")), "image HelpWindow.png"));

    WindowCommands ignored;
    // The Help button opens the panel; the commands it asks of the window are not needed here.
    rules.RunButtonCommand(MainButton::Help, working, ignored);
    const auto lines = Describe(rules.PaintMainWindow(working, "file:///README"));
    // The panel and its three black labels are drawn straight after the help button and before the
    // minimise and close buttons; the URL is the first label.
    const std::vector<std::string> start(lines.begin(), lines.begin() + 8);
    const std::vector<std::string> expected {
        "image button-help-normal.png 936,5",
        "image HelpWindow.png 830,22",
        "label file:///README 850,25 h15 rgb0,0,0",
        "label 驱动更新 850,50 h15 rgb0,0,0",
        "label Ver1.0 850,75 h15 rgb0,0,0",
        "image button-min-normal.png 957,5",
        "image button-close-normal.png 978,5",
        "image logo.png 19,32",
    };
    EXPECT_EQ(start, expected);
    // Drawn before the keyboard picture, so the picture and the keys lit on it paint over any part
    // of the panel they overlap.
    EXPECT_LT(IndexOf(lines, "image HelpWindow.png 830,22"), IndexOf(lines, "image kb_BK.png 325,90"));
}

TEST(PaintMainWindow, HoveredKeyIsDrawnFromTheLitPicture)
{
    MainWindowRules rules;
    DeviceConfig working = FactoryImage();
    // 360,208 is 35,118 from the keyboard origin 325,90, the top-left corner of Esc's rectangle.
    rules.OnMouseMove(360, 208, MouseButton::Up); // Esc
    const auto lines = Describe(rules.PaintMainWindow(working, ""));
    const auto keyboard = IndexOf(lines, "image kb_BK.png 325,90");
    ASSERT_GE(keyboard, 0);
    // The hovered key is the first op after the keyboard picture.
    EXPECT_EQ(lines[keyboard + 1], "part kb_hl.png 35,118,57,141 at 325,90");
}

TEST(PaintMainWindow, ChangedKeysAreLitInOrderAndPosition96Never)
{
    MainWindowRules rules;
    DeviceConfig working = FactoryImage();
    // Marks 107, 96, 5 and 150 are set. Position 96 is never lit, and 150 lies beyond the drawn
    // positions, so neither is drawn.
    rules.ownMarks()[107] = 1;
    rules.ownMarks()[96] = 1;
    rules.ownMarks()[5] = 1;
    rules.ownMarks()[150] = 1; // beyond the drawn positions
    // 340,250 from the keyboard origin falls on position 101.
    rules.OnMouseMove(325 + 340, 90 + 250, MouseButton::Up); // position 101, hovered and changed
    rules.ownMarks()[101] = 1;

    const DisplayList list = rules.PaintMainWindow(working, "");
    // The hovered key comes first, then the marked keys in rising order: 5, 101, 107. Key 101 is
    // lit twice, once as hovered and once as changed.
    EXPECT_EQ(LitKeys(list), (std::vector {LitKey(101), LitKey(5), LitKey(101), LitKey(107)}));
    // The paint only shows the marks: 96 stays marked, unlit.
    EXPECT_EQ(rules.keyChanged()[96], 1);
    EXPECT_EQ(rules.keyChanged()[150], 1);
}

TEST(PaintPanel, DirectionArrowsOnlyForTheWaveEffect)
{
    struct Case {
        uint8_t effect;
        uint8_t direction;
        const char* enabled; // nullptr: no arrow lit
        bool arrowsDrawn;
    };
    // For the wave, directions 1 to 4 light L, R, T and B. Directions 0, 5 and 255 still draw the
    // disabled arrows but light none. No other effect draws the arrows or their label.
    const Case cases[] = {
        {3, 1, "image Direction-L-Enable.png 179,197", true},
        {3, 2, "image Direction-R-Enable.png 129,197", true},
        {3, 3, "image Direction-T-Enable.png 29,197", true},
        {3, 4, "image Direction-B-Enable.png 79,197", true},
        {3, 0, nullptr, true},
        {3, 5, nullptr, true},
        {3, 255, nullptr, true},
        {1, 1, nullptr, false},
        {2, 3, nullptr, false},
        {6, 4, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "effect " << int(c.effect) << " direction " << int(c.direction));
        MainWindowRules rules;
        // Only lighting is open, so no other section adds images.
        rules.setSections({false, true, true, true});
        DeviceConfig working = FactoryImage();
        working.setLightEffect(c.effect);
        working.setLightDirection(c.direction);
        const auto lines = Describe(rules.PaintMainWindow(working, ""));
        EXPECT_EQ(Contains(lines, "image Direction-T-Disable.png"), c.arrowsDrawn);
        EXPECT_EQ(Contains(lines, "label 方向"), c.arrowsDrawn);
        // The game-mode switches are drawn as "Enable.png" with no hyphen, so only direction
        // arrows are counted.
        const auto lit = std::ranges::count_if(lines, [](const std::string& l) { return l.find("-Enable.png") != std::string::npos; });
        EXPECT_EQ(lit, c.enabled ? 1 : 0);
        if (c.enabled) {
            EXPECT_GE(IndexOf(lines, c.enabled), 0);
        }
    }
}

TEST(PaintPanel, SteadyEffectHidesTheSpeedSlider)
{
    struct Case {
        uint8_t effect;
        bool speedShown;
        const char* name; // label on the effect bar, nullptr for none
    };
    // Of these effects, 1, 50 and 200 hide the speed slider and its labels; 0, 7 and 49 keep it.
    // Only 1, 2 and 6 have a name on the effect bar.
    const Case cases[] = {
        {1, false, "label 全亮 28,158 h14"}, {2, true, "label 呼吸 28,158 h14"}, {6, true, "label 涟漪 28,158 h14"},
        {0, true, nullptr},                  {7, true, nullptr},                {49, true, nullptr},
        {50, false, nullptr},                {200, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.effect));
        MainWindowRules rules;
        rules.setSections({false, true, true, true});
        DeviceConfig working = FactoryImage();
        working.setLightEffect(c.effect);
        // The field is 0 and the slider is at 6, so the field shows whether the slider was drawn:
        // 6 means drawn, 0 means not.
        working.setLightSpeed(0);
        rules.slider(SliderControl::Speed).setPosition(6);
        const DisplayList list = rules.PaintMainWindow(working, "");
        const auto lines = Describe(list);
        EXPECT_EQ(Contains(lines, "hide speed"), !c.speedShown);
        EXPECT_EQ(Contains(lines, "show speed"), c.speedShown);
        EXPECT_EQ(Contains(lines, "label 频率"), c.speedShown);
        EXPECT_EQ(Contains(lines, "label 慢"), c.speedShown);
        EXPECT_EQ(SliderIn(list, SliderControl::Speed).has_value(), c.speedShown);
        // An undrawn slider leaves its field alone; a drawn one writes its position.
        EXPECT_EQ(working.lightSpeed(), c.speedShown ? 6 : 0);
        EXPECT_TRUE(Contains(lines, "show brightness"));
        if (c.name) {
            EXPECT_GE(IndexOf(lines, c.name), 0);
        } else {
            EXPECT_FALSE(Contains(lines, "label 全亮") || Contains(lines, "label 呼吸") || Contains(lines, "label 涟漪"));
        }
    }
}

// A drawn slider stores its position; a slider that is not drawn does not.
TEST(PaintPanel, DrawnSlidersStoreTheirPositions)
{
    MainWindowRules rules;
    // Lighting and report are open. The steady effect 1 hides speed, so only brightness and report
    // write their positions.
    rules.setSections({false, true, true, false});
    DeviceConfig working = FactoryImage();
    working.setLightEffect(1);
    rules.slider(SliderControl::Speed).setPosition(8);
    rules.slider(SliderControl::Brightness).setPosition(33);
    rules.slider(SliderControl::ReportRate).setPosition(2);
    rules.PaintMainWindow(working, "");
    // Still the factory value; it stays untouched because the speed slider was not drawn.
    EXPECT_EQ(working.lightSpeed(), 5); // hidden for the steady effect
    EXPECT_EQ(working.lightBrightness(), 33);
    EXPECT_EQ(working.reportRate(), 2);
}

TEST(PaintPanel, EffectListRowsHideTheSliders)
{
    MainWindowRules rules;
    rules.setSections({false, true, true, true});
    DeviceConfig working = FactoryImage();
    // A click at y 165 on the effect bar opens the effect list.
    rules.OnLeftButtonUp(100, 165, working);
    // Rows are 20 high from y 173, so y 215 falls in 213..233, the third row. That row is filled
    // rgb80,0,0 instead of rgb59,59,59.
    rules.OnMouseMove(100, 215, MouseButton::Up); // row 2
    const auto lines = Describe(rules.PaintMainWindow(working, ""));
    // The list is open: neither slider is shown, the speed slider is still drawn beneath.
    EXPECT_FALSE(Contains(lines, "show speed"));
    EXPECT_FALSE(Contains(lines, "show brightness"));
    EXPECT_FALSE(Contains(lines, "slider brightness"));
    EXPECT_TRUE(Contains(lines, "slider speed"));
    const auto rows = IndexOf(lines, "fill 28,173,248,193 rgb59,59,59");
    // The two hide ops come just before the rows, and the rows are the last ops, so the list is
    // painted over everything else.
    ASSERT_GE(rows, 2);
    EXPECT_EQ(lines[rows - 2], "hide speed");
    EXPECT_EQ(lines[rows - 1], "hide brightness");
    const std::vector<std::string> list(lines.begin() + rows, lines.begin() + rows + 12);
    const std::vector<std::string> expected {
        "fill 28,173,248,193 rgb59,59,59", "label 全亮 28,173 h15",
        "fill 28,193,248,213 rgb59,59,59", "label 呼吸 28,193 h15",
        "fill 28,213,248,233 rgb80,0,0",   "label 波浪 28,213 h15",
        "fill 28,233,248,253 rgb59,59,59", "label 随按渐灭 28,233 h15",
        "fill 28,253,248,273 rgb59,59,59", "label 跑马 28,253 h15",
        "fill 28,273,248,293 rgb59,59,59", "label 涟漪 28,273 h15",
    };
    EXPECT_EQ(list, expected);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(rows + 12));
}

TEST(PaintPanel, ResponseListRowsMoveWithTheSection)
{
    MainWindowRules rules;
    rules.setSections({true, true, false, true});
    DeviceConfig working = FactoryImage();
    const PanelLayout l = rules.layout();
    // A click 5 below the top of the response bar opens the response list; its rows follow the
    // section wherever the layout puts it.
    rules.OnLeftButtonUp(100, l.responseBar.top + 5, working);
    ASSERT_TRUE(rules.responseListOpen());
    // Offset 183 is in the tenth row, index 9, which reads 20ms; row i reads 2*(i+1) ms, so the
    // first row reads 2ms.
    rules.OnMouseMove(100, l.responseList.y + 20 * 9 + 3, MouseButton::Up);
    const auto lines = Describe(rules.PaintMainWindow(working, ""));
    const int qy = l.responseList.y;
    // The last 22 ops are the two hide ops and ten rows, each a fill then a label.
    const std::vector<std::string> tail(lines.end() - 22, lines.end());
    ASSERT_EQ(tail[0], "hide speed");
    ASSERT_EQ(tail[1], "hide brightness");
    EXPECT_EQ(tail[2], "fill 27," + std::to_string(qy) + ",247," + std::to_string(qy + 20) + " rgb59,59,59");
    EXPECT_EQ(tail[3], "label 2ms 97," + std::to_string(qy) + " h16");
    EXPECT_EQ(tail[20], "fill 27," + std::to_string(qy + 180) + ",247," + std::to_string(qy + 200) + " rgb80,0,0");
    EXPECT_EQ(tail[21], "label 20ms 97," + std::to_string(qy + 180) + " h16");
}

TEST(PaintPanel, ResponseTimeText)
{
    // The bar shows twice the field in ms, so 0 gives "0 ms". The " 100," suffix matches only the
    // bar label, not the list rows at 97.
    for (auto [value, text] : {std::pair {1, "label 2 ms"}, std::pair {10, "label 20 ms"}, std::pair {0, "label 0 ms"}}) {
        MainWindowRules rules;
        rules.setSections({true, true, false, true});
        DeviceConfig working = FactoryImage();
        working.setResponseTime(static_cast<uint8_t>(value));
        EXPECT_TRUE(Contains(Describe(rules.PaintMainWindow(working, "")), std::string(text) + " 100,"));
    }
}

// The report-rate slider is placed when its section's y changes and only then.
TEST(PaintPanel, ReportSliderIsPlacedOnlyWhenItsSectionMoved)
{
    MainWindowRules rules;
    rules.setSections({true, true, true, false});
    DeviceConfig working = FactoryImage();
    auto lines = Describe(rules.PaintMainWindow(working, ""));
    // With the sections above closed, the report header is at 276 and the slider is placed 23
    // below it, at 299; its box is 17 high.
    EXPECT_GE(IndexOf(lines, "place report 28,299"), 0);
    EXPECT_EQ(rules.reportSliderY(), 276);
    EXPECT_EQ(rules.sliderRect(SliderControl::ReportRate), (PixelBox {28, 299, 248, 316}));

    // The y has not changed, so the second paint places nothing but still draws the slider.
    lines = Describe(rules.PaintMainWindow(working, ""));
    EXPECT_FALSE(Contains(lines, "place report"));
    EXPECT_TRUE(Contains(lines, "slider report"));

    // Opening lighting moves the section down by 170, so the slider is placed again at 299 + 170 =
    // 469.
    rules.setSections({false, true, true, false});
    lines = Describe(rules.PaintMainWindow(working, ""));
    EXPECT_GE(IndexOf(lines, "place report 28,469"), 0);
    EXPECT_EQ(SliderIn(rules.PaintMainWindow(working, ""), SliderControl::ReportRate)->sliderRect,
              (PixelBox {28, 469, 248, 486}));
}

TEST(DrawSlider, TracksAndThumbFromThePosition)
{
    MainWindowRules rules;
    DeviceConfig working;
    // Position 25 of range 0..50. The box is 220 wide and the thumb 15, leaving 205 of travel. 205
    // * 25 / 50 = 102.5, which the slider gives as 102.
    rules.slider(SliderControl::Brightness).setPosition(25);
    const SliderDrawing d = rules.DrawSlider(SliderControl::Brightness, working);
    const int t = rules.slider(SliderControl::Brightness).thumbX();
    EXPECT_EQ(t, 102); // half of the thumb's travel of 205
    EXPECT_EQ(d.t, t);
    EXPECT_EQ(d.position, 25);
    // Drawing the slider writes its position to the config field.
    EXPECT_EQ(working.lightBrightness(), 25);
    EXPECT_EQ(d.sliderRect, (PixelBox {28, 230, 248, 247}));
    // Bitmap 140 fills from 0 to the thumb, and bitmap 139 from the thumb to the end, 220. The
    // thumb sits one pixel below the top of the box.
    EXPECT_EQ(d.filledTrack, (DrawBitmapPartOp {140, {0, 0, t, 17}, 28, 230}));
    EXPECT_EQ(d.emptyTrack, (DrawBitmapPartOp {139, {t, 0, 220, 17}, 28, 230}));
    EXPECT_EQ(d.thumb, (DrawImagePartOp {"Thumb.png", {0, 0, 15, 14}, 28 + t, 230 + 1}));
}

TEST(DrawSlider, ReportRateThumbIsTwoPixelsRightAtPositionZero)
{
    MainWindowRules rules;
    rules.setSections({true, true, true, false});
    DeviceConfig working = FactoryImage();
    // At position 0 the report thumb is drawn 2 pixels right of where the slider model puts it,
    // and the filled track grows to match.
    rules.slider(SliderControl::ReportRate).setPosition(0);
    const auto d = SliderIn(rules.PaintMainWindow(working, ""), SliderControl::ReportRate);
    ASSERT_TRUE(d);
    EXPECT_EQ(rules.slider(SliderControl::ReportRate).thumbX(), 0);
    EXPECT_EQ(d->t, 2);
    EXPECT_EQ(d->thumb.originX, d->sliderRect.left + 2);
    EXPECT_EQ(d->filledTrack.part, (PixelBox {0, 0, 2, 17}));
    EXPECT_EQ(working.reportRate(), 0);

    // The other positions, and the other sliders at 0, are drawn where they are.
    rules.slider(SliderControl::ReportRate).setPosition(1);
    EXPECT_EQ(rules.DrawSlider(SliderControl::ReportRate, working).t, rules.slider(SliderControl::ReportRate).thumbX());
    rules.slider(SliderControl::Speed).setPosition(0);
    EXPECT_EQ(rules.DrawSlider(SliderControl::Speed, working).t, 0);
    rules.slider(SliderControl::Brightness).setPosition(0);
    EXPECT_EQ(rules.DrawSlider(SliderControl::Brightness, working).t, 0);
}

TEST(SliderMoved, UnchangedPositionRedrawsNothing)
{
    MainWindowRules rules;
    DeviceConfig working = FactoryImage();
    // Every slider starts with lastDrawnPosition 0; the speed slider starts at 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(rules.OnSliderMoved(1007, working).has_value());
    EXPECT_EQ(working, FactoryImage());

    rules.slider(SliderControl::Speed).setPosition(4);
    // 1007 picks the speed slider. The new position 4 is drawn, written to lightSpeed and kept as
    // the last drawn position, so repeat moves again report nothing.
    const auto d = rules.OnSliderMoved(1007, working);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->control, SliderControl::Speed);
    EXPECT_EQ(working.lightSpeed(), 4);
    EXPECT_EQ(rules.lastDrawnPosition(SliderControl::Speed), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(rules.OnSliderMoved(1007, working).has_value());
}

TEST(SliderMoved, AnyOtherControlNumberStandsForTheReportRate)
{
    MainWindowRules rules;
    DeviceConfig working = FactoryImage();
    rules.slider(SliderControl::ReportRate).setPosition(3);
    // 0 picks the report slider, as does 1010 below. That second move reports nothing because
    // position 3 is already the last one drawn.
    const auto d = rules.OnSliderMoved(0, working);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->control, SliderControl::ReportRate);
    EXPECT_EQ(working.reportRate(), 3);
    EXPECT_FALSE(rules.OnSliderMoved(1010, working).has_value());

    rules.slider(SliderControl::Brightness).setPosition(7);
    // 1017 picks the brightness slider.
    ASSERT_TRUE(rules.OnSliderMoved(1017, working));
    EXPECT_EQ(working.lightBrightness(), 7);
}

// Slider fields outside the ranges show the thumbs at the ends, and the next
// draw writes the clamped positions back.
TEST(SliderPositions, OutOfRangeFieldsAreClampedAtTheNextDraw)
{
    MainWindowRules rules;
    rules.setSections({false, true, true, false});
    DeviceConfig working = FactoryImage();
    // Each field is past its slider's maximum (50, 9, 3). Loading them puts each thumb at the end,
    // so brightness sits at the full travel of 205.
    working.setLightBrightness(80);
    working.setLightSpeed(12);
    working.setReportRate(9);
    rules.SetSliderPositionsFromConfig(working);
    EXPECT_EQ(rules.slider(SliderControl::Brightness).thumbX(), 205);
    // Lighting and report are open, so all three sliders are drawn, and each writes its clamped
    // maximum back.
    rules.PaintMainWindow(working, "");
    EXPECT_EQ(working.lightBrightness(), 50);
    EXPECT_EQ(working.lightSpeed(), 9);
    EXPECT_EQ(working.reportRate(), 3);
}

TEST(SliderPositions, StartUpRangesAndPositions)
{
    // The rules as first built, before any paint. The report box starts at y 530; the first paint
    // replaces it when it places the slider, as the report-slider test shows with 299.
    const MainWindowRules rules;
    struct Case {
        SliderControl control;
        int max, position;
        PixelBox rect;
    };
    const Case cases[] = {
        {SliderControl::Brightness, 50, 1, {28, 230, 248, 247}},
        {SliderControl::Speed, 9, 0, {28, 278, 248, 295}},
        {SliderControl::ReportRate, 3, 1, {28, 530, 248, 547}},
    };
    for (const Case& c : cases) {
        const BitSliderModel& s = rules.slider(c.control);
        EXPECT_EQ(s.rangeMin(), 0);
        EXPECT_EQ(s.rangeMax(), c.max);
        EXPECT_EQ(s.position(), c.position);
        EXPECT_EQ(s.lineSize(), 1);
        EXPECT_EQ(s.pageSize(), 1);
        EXPECT_EQ(s.thumbMargin(), 0);
        EXPECT_EQ(rules.sliderRect(c.control), c.rect);
        EXPECT_EQ(rules.lastDrawnPosition(c.control), 0);
    }
}

TEST(PictureNames, EveryDrawnPictureIsListed)
{
    const auto names = MainWindowPictureNames();
    MainWindowRules rules;
    DeviceConfig working = FactoryImage();
    working.setLightEffect(3);
    std::vector<std::string> drawn;
    // Each set bit of the mask opens one section, so all 16 combinations are painted. Each is
    // painted with every direction 1 to 4 and both game-mode and Win Lock settings, on the wave so
    // the arrows appear.
    for (int mask = 0; mask < 16; ++mask) {
        rules.setSections({(mask & 1) == 0, (mask & 2) == 0, (mask & 4) == 0, (mask & 8) == 0});
        for (uint8_t direction = 1; direction <= 4; ++direction) {
            for (uint8_t flag = 0; flag <= 1; ++flag) {
                working.setLightDirection(direction);
                working.setGameMode(flag);
                working.setWinLock(flag);
                // A marked key makes kb_hl.png appear among the pictures drawn.
                rules.ownMarks()[3] = 1;
                const DisplayList list = rules.PaintMainWindow(working, "");
                drawn.push_back(list.background);
                for (const auto& op : list.ops) {
                    if (const auto* i = std::get_if<DrawImageOp>(&op))
                        drawn.push_back(i->file);
                    if (const auto* p = std::get_if<DrawImagePartOp>(&op))
                        drawn.push_back(p->file);
                    // A slider drawing names its thumb picture, which is drawn too.
                    if (const auto* s = std::get_if<DrawSliderOp>(&op))
                        drawn.push_back(s->drawing.thumb.file);
                }
            }
        }
    }
    WindowCommands ignored;
    // The help panel is opened last so HelpWindow.png is collected as well.
    rules.RunButtonCommand(MainButton::Help, working, ignored);
    for (const auto& op : rules.PaintMainWindow(working, "").ops) {
        if (const auto* i = std::get_if<DrawImageOp>(&op))
            drawn.push_back(i->file);
    }
    // Every picture any of these paints draws, including the backgrounds, must be in
    // MainWindowPictureNames.
    for (const auto& file : drawn)
        EXPECT_NE(std::ranges::find(names, file), names.end()) << file;
}
