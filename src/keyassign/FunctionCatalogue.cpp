#include "keyassign/FunctionCatalogue.h"

#include <algorithm>
#include <array>

namespace varkel {

namespace {

using enum CatalogueLevel;

constexpr KeyMapEntry kGroup {};

// clang-format off
constexpr std::array<CatalogueLine, 26> kCatalogue {{
    {u"搜索",         Item,  KeysEntry(0xE3, 0x09, 0x00)}, // left GUI + F
    {u"运行",         Item,  KeysEntry(0xE3, 0x15, 0x00)}, // left GUI + R
    {u"多媒体",       Group, kGroup},
    {u"多媒体播放器", Child, ConsumerEntry(0x0183)},
    {u"上一曲",       Child, ConsumerEntry(0x00B6)},
    {u"下一曲",       Child, ConsumerEntry(0x00B5)},
    {u"暂停-播放",    Child, ConsumerEntry(0x00CD)},
    {u"停止",         Child, ConsumerEntry(0x00B7)},
    {u"音量+",        Child, ConsumerEntry(0x00E9)},
    {u"音量-",        Child, ConsumerEntry(0x00EA)},
    {u"静音",         Child, ConsumerEntry(0x00E2)},
    {u"快捷键",       Group, kGroup},
    {u"新建",         Child, KeysEntry(0xE0, 0x11, 0x00)}, // left Ctrl + N
    {u"剪切",         Child, KeysEntry(0xE0, 0x1B, 0x00)}, // left Ctrl + X
    {u"复制",         Child, KeysEntry(0xE0, 0x06, 0x00)}, // left Ctrl + C
    {u"粘贴",         Child, KeysEntry(0xE0, 0x19, 0x00)}, // left Ctrl + V
    {u"保存",         Child, KeysEntry(0xE0, 0x16, 0x00)}, // left Ctrl + S
    {u"打印",         Child, KeysEntry(0xE0, 0x13, 0x00)}, // left Ctrl + P
    {u"全选",         Child, KeysEntry(0xE0, 0x04, 0x00)}, // left Ctrl + A
    {u"Windows",      Group, kGroup},
    {u"最大化",       Child, KeysEntry(0xE2, 0x2C, 0x1B)}, // left Alt + Space + X
    {u"最小化",       Child, KeysEntry(0xE2, 0x2C, 0x11)}, // left Alt + Space + N
    {u"我的电脑",     Item,  ConsumerEntry(0x0194)},
    {u"任务管理器",   Item,  KeysEntry(0xE0, 0xE2, 0x4C)}, // left Ctrl + left Alt + Delete
    {u"浏览器-主页",  Item,  ConsumerEntry(0x0223)},
    {u"关闭窗口",     Item,  KeysEntry(0xE2, 0x3D, 0x00)}, // left Alt + F4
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

} // namespace

std::span<const CatalogueLine> FunctionCatalogue() { return kCatalogue; }

std::optional<KeyMapEntry> CatalogueEntryOf(std::u16string_view name)
{
    auto it = std::ranges::find_if(kCatalogue, [&](const CatalogueLine& line) { return line.level != Group && line.name == name; });
    if (it == kCatalogue.end())
        return std::nullopt;
    return it->entry;
}

std::u16string_view CatalogueNameOf(const KeyMapEntry& entry)
{
    auto it = std::ranges::find_if(kCatalogue, [&](const CatalogueLine& line) { return line.level != Group && line.entry == entry; });
    return it == kCatalogue.end() ? std::u16string_view {} : it->name;
}

bool IsCatalogueGroup(std::u16string_view name)
{
    return std::ranges::any_of(kCatalogue, [&](const CatalogueLine& line) { return line.level == Group && line.name == name; });
}

} // namespace varkel
