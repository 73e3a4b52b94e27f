#include "keyassign/FunctionCatalogue.h"

#include "config/ShownText.h"
#include "config/Utf.h"

#include <algorithm>
#include <array>
#include <string>

namespace varkel {

namespace {

using enum CatalogueLevel;

constexpr KeyMapEntry kGroup {};

// The table is written in UTF-8, so that the windows' translation tools read
// its names; the UTF-16 names that lookups compare are made from it once.
struct NamedLine {
    const char* text;
    CatalogueLevel level;
    KeyMapEntry entry;
};

// clang-format off
constexpr std::array<NamedLine, 26> kCatalogue {{
    {VARKEL_TEXT("FunctionCatalogue", "搜索"),         Item,  KeysEntry(0xE3, 0x09, 0x00)}, // left GUI + F
    {VARKEL_TEXT("FunctionCatalogue", "运行"),         Item,  KeysEntry(0xE3, 0x15, 0x00)}, // left GUI + R
    {VARKEL_TEXT("FunctionCatalogue", "多媒体"),       Group, kGroup},
    {VARKEL_TEXT("FunctionCatalogue", "多媒体播放器"), Child, ConsumerEntry(0x0183)},
    {VARKEL_TEXT("FunctionCatalogue", "上一曲"),       Child, ConsumerEntry(0x00B6)},
    {VARKEL_TEXT("FunctionCatalogue", "下一曲"),       Child, ConsumerEntry(0x00B5)},
    {VARKEL_TEXT("FunctionCatalogue", "暂停-播放"),    Child, ConsumerEntry(0x00CD)},
    {VARKEL_TEXT("FunctionCatalogue", "停止"),         Child, ConsumerEntry(0x00B7)},
    {VARKEL_TEXT("FunctionCatalogue", "音量+"),        Child, ConsumerEntry(0x00E9)},
    {VARKEL_TEXT("FunctionCatalogue", "音量-"),        Child, ConsumerEntry(0x00EA)},
    {VARKEL_TEXT("FunctionCatalogue", "静音"),         Child, ConsumerEntry(0x00E2)},
    {VARKEL_TEXT("FunctionCatalogue", "快捷键"),       Group, kGroup},
    {VARKEL_TEXT("FunctionCatalogue", "新建"),         Child, KeysEntry(0xE0, 0x11, 0x00)}, // left Ctrl + N
    {VARKEL_TEXT("FunctionCatalogue", "剪切"),         Child, KeysEntry(0xE0, 0x1B, 0x00)}, // left Ctrl + X
    {VARKEL_TEXT("FunctionCatalogue", "复制"),         Child, KeysEntry(0xE0, 0x06, 0x00)}, // left Ctrl + C
    {VARKEL_TEXT("FunctionCatalogue", "粘贴"),         Child, KeysEntry(0xE0, 0x19, 0x00)}, // left Ctrl + V
    {VARKEL_TEXT("FunctionCatalogue", "保存"),         Child, KeysEntry(0xE0, 0x16, 0x00)}, // left Ctrl + S
    {VARKEL_TEXT("FunctionCatalogue", "打印"),         Child, KeysEntry(0xE0, 0x13, 0x00)}, // left Ctrl + P
    {VARKEL_TEXT("FunctionCatalogue", "全选"),         Child, KeysEntry(0xE0, 0x04, 0x00)}, // left Ctrl + A
    {VARKEL_TEXT("FunctionCatalogue", "Windows"),      Group, kGroup},
    {VARKEL_TEXT("FunctionCatalogue", "最大化"),       Child, KeysEntry(0xE2, 0x2C, 0x1B)}, // left Alt + Space + X
    {VARKEL_TEXT("FunctionCatalogue", "最小化"),       Child, KeysEntry(0xE2, 0x2C, 0x11)}, // left Alt + Space + N
    {VARKEL_TEXT("FunctionCatalogue", "我的电脑"),     Item,  ConsumerEntry(0x0194)},
    {VARKEL_TEXT("FunctionCatalogue", "任务管理器"),   Item,  KeysEntry(0xE0, 0xE2, 0x4C)}, // left Ctrl + left Alt + Delete
    {VARKEL_TEXT("FunctionCatalogue", "浏览器-主页"),  Item,  ConsumerEntry(0x0223)},
    {VARKEL_TEXT("FunctionCatalogue", "关闭窗口"),     Item,  KeysEntry(0xE2, 0x3D, 0x00)}, // left Alt + F4
}};
// clang-format on

constexpr bool EntriesAreDistinct()
{
    for (std::size_t i = 0; i < kCatalogue.size(); ++i)
        for (std::size_t j = i + 1; j < kCatalogue.size(); ++j)
            if (kCatalogue[i].level != Group && kCatalogue[j].level != Group && kCatalogue[i].entry == kCatalogue[j].entry)
                return false;
    return true;
}
static_assert(EntriesAreDistinct(), "entry → name needs every item's entry to be unique");

// The lines view the names beside them, so the whole is made in place once
// and never copied.
struct Catalogue {
    Catalogue()
    {
        for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
            names[i] = Utf16FromUtf8(kCatalogue[i].text).value();
            lines[i] = {names[i], kCatalogue[i].text, kCatalogue[i].level, kCatalogue[i].entry};
        }
    }
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    std::array<std::u16string, kCatalogue.size()> names;
    std::array<CatalogueLine, kCatalogue.size()> lines;
};

const Catalogue& TheCatalogue()
{
    static const Catalogue catalogue;
    return catalogue;
}

} // namespace

std::span<const CatalogueLine> FunctionCatalogue() { return TheCatalogue().lines; }

std::optional<KeyMapEntry> CatalogueEntryOf(std::u16string_view name)
{
    const auto lines = FunctionCatalogue();
    auto it = std::ranges::find_if(lines, [&](const CatalogueLine& line) { return line.level != Group && line.name == name; });
    if (it == lines.end())
        return std::nullopt;
    return it->entry;
}

std::u16string_view CatalogueNameOf(const KeyMapEntry& entry)
{
    const auto lines = FunctionCatalogue();
    auto it = std::ranges::find_if(lines, [&](const CatalogueLine& line) { return line.level != Group && line.entry == entry; });
    return it == lines.end() ? std::u16string_view {} : it->name;
}

bool IsCatalogueGroup(std::u16string_view name)
{
    return std::ranges::any_of(FunctionCatalogue(), [&](const CatalogueLine& line) { return line.level == Group && line.name == name; });
}

} // namespace varkel
