/*
 * Turns a macro's event arrays into text rows and text rows back into event arrays. MacroEventRows
 * decodes the events, writing a delay row before each event that carries one and naming the key by
 * its own name or as vk:N. ParseMacroEvents splits the words at blanks, reads delay rows and "KEY
 * dn|up" events, and resolves names of up to three words through the key-name table. Each event is
 * encoded twice at the same offset: with its virtual-key code into the display array and with its
 * keyboard usage into the device array.
 */
#include "session/MacroWords.h"

#include "session/KeyNames.h"
#include "config/KeyLayout.h"
#include "config/Text.h"
#include "config/Utf.h"

#include <algorithm>
#include <optional>

namespace varkel {

namespace {

// Splits every word at blanks and tabs and drops empty pieces, so "A  dn" as one argument and "A"
// "dn" as two give the same tokens.
std::vector<std::string_view> Tokens(const std::vector<std::string_view>& words)
{
    std::vector<std::string_view> tokens;
    for (std::string_view word : words) {
        std::size_t i = 0;
        while (i < word.size()) {
            while (i < word.size() && (word[i] == ' ' || word[i] == '\t'))
                ++i;
            const std::size_t start = i;
            while (i < word.size() && word[i] != ' ' && word[i] != '\t')
                ++i;
            if (i > start)
                tokens.push_back(word.substr(start, i - start));
        }
    }
    return tokens;
}

std::optional<uint32_t> Number(std::string_view text)
{
    // Negative numbers are refused, so a delay is never negative.
    const std::optional<int> value = ParseNumber(text);
    if (!value || *value < 0)
        return std::nullopt;
    return static_cast<uint32_t>(*value);
}

// A key as an event names it, or an error.
std::optional<uint8_t> KeyOf(std::string_view word, std::string& error)
{
    // The prefix is taken in either case, and the digits in decimal or, after 0x, in hex:
    // "vk:0x41" is read as 65.
    if (word.starts_with("vk:") || word.starts_with("VK:")) {
        std::string_view digits = word.substr(3);
        int base = 10;
        if (digits.starts_with("0x") || digits.starts_with("0X")) {
            digits.remove_prefix(2);
            base = 16;
        }
        const std::optional<int> value = ParseNumber(digits, base);
        if (!value || *value <= 0 || *value > 255) {
            error = Quoted(word) + " is not a virtual-key code (vk:1..vk:255)";
            return std::nullopt;
        }
        // A code with no keyboard usage cannot be put in the device array, so it is refused.
        if (UsageOf(static_cast<uint8_t>(*value)) == 0) {
            error = Quoted(word) + " names a key the keyboard cannot play in a macro";
            return std::nullopt;
        }
        return static_cast<uint8_t>(*value);
    }
    const std::vector<uint8_t> codes = CodesNamed(word);
    if (codes.empty()) {
        error = Quoted(word) + " is not a key name (names as 'varkelctl macros' shows them, or vk:N)";
        return std::nullopt;
    }
    if (codes.size() > 1) {
        // Two keys share the name (Enter, -, ., /): the list cannot tell them apart.
        std::string alternatives;
        // Codes 10 and 20 sharing a name give "write vk:10 or vk:20".
        for (uint8_t code : codes)
            alternatives += (alternatives.empty() ? "" : " or ") + ("vk:" + std::to_string(code));
        error = Quoted(word) + " names two keys; write " + alternatives;
        return std::nullopt;
    }
    if (UsageOf(codes.front()) == 0) {
        error = Quoted(word) + " names a key the keyboard cannot play in a macro";
        return std::nullopt;
    }
    return codes.front();
}

// Matched exactly: "DN" and "Up" are not actions.
bool IsAction(std::string_view token) { return token == "dn" || token == "up"; }

// Tokens first..last-1 joined by single blanks, as names are written.
std::string Joined(const std::vector<std::string_view>& tokens, std::size_t first, std::size_t last)
{
    // Tokens "Volume", "UP", "dn" with first 0 and last 2 give "Volume UP".
    std::string text;
    for (std::size_t t = first; t < last; ++t)
        text += (t == first ? "" : " ") + std::string(tokens[t]);
    return text;
}

// Where the action of the event that starts at `first` stands: after the
// fewest words that name a key ("Volume UP  dn", "Mouse Pointer Up up"), or
// right after the first word when no run of words names one.
std::size_t ActionAfterName(const std::vector<std::string_view>& tokens, std::size_t first)
{
    constexpr std::size_t kMostWordsInAName = 3;
    // For "Mouse Pointer Up up", "Pointer" and "Up" are not actions ("Up" is not lowercase), and
    // at the fourth token the name "Mouse Pointer Up" is found, so the action is that fourth
    // token.
    for (std::size_t at = first + 1; at < tokens.size() && at <= first + kMostWordsInAName; ++at) {
        if (IsAction(tokens[at]) && !CodesNamed(Joined(tokens, first, at)).empty())
            return at;
    }
    // The fallback lets the caller report the word after the first one when no name is found.
    return first + 1;
}

} // namespace

std::vector<std::string> MacroEventRows(const EventArrays& arrays)
{
    std::vector<std::string> rows;
    for (const MacroEvent& event : DecodeEvents(arrays)) {
        // An event of two items carries a delay, which is written as its own row just before the
        // event.
        if (event.itemCount() == 2)
            rows.push_back(Utf8FromUtf16(DelayText(event.delay)));
        if (HasOwnName(event.displayKey))
            rows.push_back(Utf8FromUtf16(EventText(event.displayKey, event.action)));
        else
            rows.push_back("vk:" + std::to_string(event.displayKey) + (event.action == KeyAction::Press ? " dn" : " up"));
    }
    return rows;
}

MacroEventsParse ParseMacroEvents(const std::vector<std::string_view>& words)
{
    MacroEventsParse result;
    const std::vector<std::string_view> tokens = Tokens(words);
    uint32_t pendingDelay = 0; // 0: none waiting for its event
    std::string pendingDelayText;
    std::size_t offset = 0;
    // Clears the arrays so a failed parse never gives back half-filled events next to its error.
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        result.arrays = {};
        return result;
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        std::string_view token = tokens[i];
        // A delay: "120 ms" or "120ms".
        std::optional<uint32_t> delay;
        std::string delayText;
        // A token such as "Alarms" whose front is no number gives no delay here and is read as a
        // key name below; "ms" alone is too short to be a delay.
        if (token.ends_with("ms") && token.size() > 2) {
            delay = Number(token.substr(0, token.size() - 2));
            delayText = token;
        } else if (i + 1 < tokens.size() && tokens[i + 1] == "ms") {
            delay = Number(token);
            if (!delay)
                return fail(Quoted(token) + " before 'ms' is not a number of milliseconds");
            delayText = std::string(token) + " ms";
            ++i;
        }
        if (delay) {
            // Two delays in a row are refused before the range check.
            if (pendingDelay != 0)
                return fail("two delays in a row at " + Quoted(delayText) + "; a delay belongs to the event after it");
            if (*delay < macroevent::kShownDelay || *delay > macroevent::kLongestDelay)
                return fail("delay " + Quoted(delayText) + " is out of range; delays are 2..60000 ms");
            // A delay is only taken once an event has been stored, since the first event carries
            // none.
            if (result.eventCount == 0)
                return fail("delay " + Quoted(delayText) + " comes before the first event, which never has one");
            pendingDelay = *delay;
            pendingDelayText = delayText;
            continue;
        }
        // An event: KEY dn|up, the key's name perhaps of several words.
        if (i + 1 >= tokens.size())
            return fail(Quoted(token) + " needs 'dn' or 'up' after it");
        const std::size_t actionAt = ActionAfterName(tokens, i);
        const std::string_view action = tokens[actionAt];
        // Only reached with a fallback position: for "Foo Bar dn" with no key named "Foo" or "Foo
        // Bar", the error names "Bar" after "Foo".
        if (action != "dn" && action != "up")
            return fail(Quoted(action) + " after " + Quoted(token) + " is neither 'dn' nor 'up'");
        const std::string name = Joined(tokens, i, actionAt);
        std::string error;
        const auto key = KeyOf(name, error);
        if (!key)
            return fail(error);
        // The loop's ++i then moves past the action.
        i = actionAt;
        const KeyAction what = action == "dn" ? KeyAction::Press : KeyAction::Release;
        // An event with no delay waiting is encoded with kNoDelay.
        const uint32_t d = pendingDelay != 0 ? pendingDelay : macroevent::kNoDelay;
        const EncodedEvent display = EncodeEvent(what, *key, d);
        const EncodedEvent device = EncodeEvent(what, UsageOf(*key), d);
        // The device bytes go to the same offset as the display bytes, and offset moves by the
        // display length; an event that does not fit fails the whole parse.
        if (offset + display.length > kEventArraySize)
            return fail("too many events at " + Quoted(name + " " + std::string(action)) +
                        ": a macro holds " + std::to_string(kEventArraySize) + " bytes of events");
        std::copy_n(display.bytes.begin(), display.length, result.arrays.display.begin() + static_cast<std::ptrdiff_t>(offset));
        std::copy_n(device.bytes.begin(), device.length, result.arrays.device.begin() + static_cast<std::ptrdiff_t>(offset));
        offset += display.length;
        ++result.eventCount;
        pendingDelay = 0;
    }
    // A delay left waiting after the last event has no event to carry it.
    if (pendingDelay != 0)
        return fail("delay " + Quoted(pendingDelayText) + " at the end belongs to no event");
    return result;
}

} // namespace varkel
