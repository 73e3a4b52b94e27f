/*
 * Turns typed key names into virtual-key codes and key positions, and gives codes their display
 * names. Parse reads three forms: "#k", "vk:N", or a name from the key-name table.
 * ResolveKeyPosition then requires a position that can be given a function, while ResolveTargetKey
 * requires a code a key can send. Names come from one 256-entry table built on first use. A name
 * shared by several codes is refused with every choice listed, and TypableKeyNames leaves such
 * names out.
 */
#include "session/KeyNames.h"

#include "config/Utf.h"
#include "config/KeyLayout.h"
#include "config/Text.h"

#include <algorithm>
#include <array>
#include <optional>

namespace varkel {

namespace {

// Codes 240..249 stand for mouse buttons and movements in macros; a key-map
// entry cannot send them.
constexpr int kFirstMouseCode = 240;

// Appended to name errors so that each error shows the forms that always work.
const std::string kForms = "every key can be written as #k (key position 0..107, as 'varkelctl dump' lists them) "
                           "or vk:N (virtual-key code, decimal or 0x...)";

std::string PositionText(int k) { return "#" + std::to_string(k); }

// What a text names before the role decides whether it is usable.
struct Named {
    std::vector<uint8_t> codes; // one, or several for an ambiguous name
    int position = -1;          // when written as #k
    std::string error;
};

Named Parse(std::string_view text)
{
    Named named;
    // "#" takes a decimal position 0..107; the code recorded for it is that position's virtual
    // key.
    if (text.starts_with('#')) {
        const auto k = ParseNumber(text.substr(1), 10);
        if (!k || *k < 0 || *k >= kKeyPositions) {
            named.error = Quoted(text) + " is not a key position; positions are #0..#107";
            return named;
        }
        named.position = *k;
        named.codes.push_back(keyVirtualKey(*k));
        return named;
    }
    // The prefix matches in any case. It needs at least one character after it, so a bare "vk:"
    // falls through to the name lookup.
    if (text.size() > 3 && SameIgnoringAsciiCase(text.substr(0, 3), "vk:")) {
        const std::string_view digits = text.substr(3);
        // Hex only with digits after "0x"; a bare "vk:0x" is handed to the decimal parse.
        const bool hex = digits.size() > 2 && (digits.starts_with("0x") || digits.starts_with("0X"));
        const auto v = hex ? ParseNumber(digits.substr(2), 16) : ParseNumber(digits, 10);
        if (!v || *v < 0 || *v > 255) {
            named.error = Quoted(text) + " is not a virtual-key code; write vk:0..vk:255 or vk:0x00..vk:0xff";
            return named;
        }
        named.codes.push_back(static_cast<uint8_t>(*v));
        return named;
    }
    named.codes = CodesNamed(text);
    if (named.codes.empty()) {
        named.error = "unknown key " + Quoted(text) + "; keys are named as in the key-name table (A, F1, LCtrl, Esc, "
                      "PgUp, 1-num, ...; see --help), and " + kForms;
    } else if (named.codes.size() > 1) {
        // Lists every code as "vk:N", adding " (#k)" where a selectable position sends it, joined
        // by " or ".
        std::string choices;
        for (const uint8_t v : named.codes) {
            if (!choices.empty())
                choices += " or ";
            const int k = PositionOfVirtualKey(v);
            choices += "vk:" + std::to_string(v);
            if (k >= 0)
                choices += " (" + PositionText(k) + ")";
        }
        named.error = Quoted(text) + " names " + std::to_string(named.codes.size()) + " keys: write " + choices +
                      " instead; " + kForms;
    }
    return named;
}

} // namespace

std::string KeyDisplayName(uint8_t virtualKey)
{
    // Display names may end in a space; one trailing space is trimmed so that typed names match.
    std::string name = Utf8FromUtf16(NameOf(virtualKey));
    if (name.ends_with(' '))
        name.pop_back();
    return name;
}

namespace {

// Every code's typed name, made once: what both directions read.
const std::array<std::string, 256>& TypedNames()
{
    // Built once, on the first call; later calls share the same array.
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> all;
        for (std::size_t v = 0; v < all.size(); ++v)
            all[v] = KeyDisplayName(static_cast<uint8_t>(v));
        return all;
    }();
    return names;
}

} // namespace

// Matches whole names regardless of ASCII case across all 256 codes; codes without a name never
// match, and an empty name returns no codes.
std::vector<uint8_t> CodesNamed(std::string_view name)
{
    std::vector<uint8_t> codes;
    if (name.empty())
        return codes;
    const auto& names = TypedNames();
    for (std::size_t v = 0; v < names.size(); ++v) {
        if (!names[v].empty() && SameIgnoringAsciiCase(names[v], name))
            codes.push_back(static_cast<uint8_t>(v));
    }
    return codes;
}

bool HasOwnName(uint8_t virtualKey)
{
    const std::string& name = TypedNames()[virtualKey];
    // True only when no other code has the same name, so the name alone identifies this code.
    return !name.empty() && CodesNamed(name).size() == 1;
}

int PositionOfVirtualKey(uint8_t virtualKey)
{
    for (int k = 0; k < kKeyPositions; ++k) {
        // The first selectable position sending this code wins; -1 when there is none.
        if (keyVirtualKey(k) == virtualKey && IsSelectableKey(k))
            return k;
    }
    return -1;
}

KeyLookup ResolveKeyPosition(std::string_view text)
{
    KeyLookup lookup;
    Named named = Parse(text);
    if (!named.error.empty()) {
        lookup.error = std::move(named.error);
        return lookup;
    }
    // Parse gives an error unless exactly one code was found, so front() is that code.
    const uint8_t v = named.codes.front();
    int k = named.position;
    if (k < 0) {
        k = PositionOfVirtualKey(v);
        if (k < 0) {
            // The left Windows key is on the keyboard, but not selectable.
            for (int p = 0; p < kKeyPositions; ++p) {
                if (keyVirtualKey(p) == v) {
                    k = p;
                    break;
                }
            }
        }
        if (k < 0) {
            const std::string name = KeyDisplayName(v);
            lookup.error = Quoted(text) + " (vk:" + std::to_string(v) + (name.empty() ? "" : ", " + name) +
                           ") is not a key of this keyboard";
            return lookup;
        }
    }
    // For a position that is not selectable, points to a selectable position with the same virtual
    // key when there is one; otherwise names Win lock.
    if (!IsSelectableKey(k)) {
        const int twin = PositionOfVirtualKey(keyVirtualKey(k));
        lookup.error = PositionText(k) + " (" + KeyDisplayName(keyVirtualKey(k)) + ") cannot be given a function";
        lookup.error += twin >= 0 ? ": it shares its key-map slot with " + PositionText(twin) + ", use that"
                                  : ": Win lock governs it ('varkelctl set winlock on|off')";
        return lookup;
    }
    lookup.position = k;
    lookup.virtualKey = keyVirtualKey(k);
    return lookup;
}

KeyLookup ResolveTargetKey(std::string_view text)
{
    KeyLookup lookup;
    Named named = Parse(text);
    if (!named.error.empty()) {
        lookup.error = std::move(named.error);
        return lookup;
    }
    const uint8_t v = named.codes.front();
    // Codes 240 and above are mouse codes, which a key-map entry cannot send.
    if (v >= kFirstMouseCode) {
        lookup.error = Quoted(text) + " is a mouse code; a key can only send keys";
        return lookup;
    }
    // A usage of zero means the keyboard has no key code to send for this virtual key.
    if (UsageOf(v) == 0) {
        lookup.error = Quoted(text) + " (vk:" + std::to_string(v) + ") has no key code the keyboard could send";
        return lookup;
    }
    // Stays -1 unless the text was written as "#k"; the target's position is not checked for
    // selectability.
    lookup.position = named.position;
    lookup.virtualKey = v;
    return lookup;
}

std::vector<std::string> TypableKeyNames()
{
    std::vector<std::string> names;
    std::vector<std::string> twice;
    // Stops below the mouse codes and skips codes without a name or a usage.
    for (int v = 0; v < kFirstMouseCode; ++v) {
        std::string name = KeyDisplayName(static_cast<uint8_t>(v));
        if (name.empty() || UsageOf(static_cast<uint8_t>(v)) == 0)
            continue;
        if (std::ranges::find(names, name) == names.end())
            names.push_back(std::move(name));
        else
            twice.push_back(std::move(name));
    }
    // A name of two keys cannot be typed as it is.
    std::erase_if(names, [&](const std::string& name) { return std::ranges::find(twice, name) != twice.end(); });
    return names;
}

} // namespace varkel
