/*
 * Builds indented JSON text in one string as values are written. Each value call passes through
 * BeforeValue, which uses the stack of open containers to place the comma, line break or blank
 * before it. It skips that step after Key, so a member's value follows its name. Begin and End
 * push and pop that stack, and Finish closes whatever is still open. Quote escapes strings on its
 * own and is also used for member names.
 */
#include "cli/Json.h"

#include "config/Text.h"

#include <algorithm>
#include <cstdio>

namespace varkel::cli {

std::string JsonWriter::Quote(std::string_view utf8)
{
    std::string out = "\"";
    auto escape = [&](unsigned code) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
        out += escaped;
    };
    while (!utf8.empty()) {
        // Whatever a terminal could take for a command is written as an
        // escape: control characters (C0, DEL, C1) as themselves, a byte
        // that is not UTF-8 as U+FFFD.
        const std::size_t length = Utf8SequenceLength(utf8);
        // An invalid byte (length 0) is still consumed alone, so the loop always advances.
        const std::string_view sequence = utf8.substr(0, std::max<std::size_t>(length, 1));
        utf8.remove_prefix(sequence.size());
        const auto lead = static_cast<unsigned char>(sequence[0]);
        if (length == 0) {
            escape(0xFFFD);
        } else if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0) {
            escape(static_cast<unsigned char>(sequence[1]));
        } else if (length > 1) {
            out += sequence;
        } else if (lead == '"') {
            out += "\\\"";
        } else if (lead == '\\') {
            out += "\\\\";
        } else if (lead == '\n') {
            out += "\\n";
        } else if (lead == '\r') {
            out += "\\r";
        } else if (lead == '\t') {
            out += "\\t";
        } else if (lead < 0x20 || lead == 0x7F) {
            escape(lead);
        } else {
            out += sequence;
        }
    }
    out.push_back('"');
    return out;
}

void JsonWriter::NewLine(std::size_t depth)
{
    m_text.push_back('\n');
    // Two blanks per level: depth 2 gives four blanks.
    m_text.append(2 * depth, ' ');
}

void JsonWriter::BeforeValue()
{
    // A value right after Key belongs to that member: it needs no separator, and the member was
    // already counted when the key was written.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // A top-level value needs no separator.
    if (m_open.empty())
        return;
    Frame& frame = m_open.back();
    if (frame.members > 0)
        m_text.push_back(',');
    // Example: the third member of a top-level Block object gets "," then a newline and two
    // blanks; in a Line array it gets ", ".
    if (frame.layout == Layout::Block)
        NewLine(m_open.size());
    else if (frame.members > 0)
        m_text.push_back(' ');
    ++frame.members;
}

void JsonWriter::Begin(char opener, char closer, Layout layout)
{
    BeforeValue();
    // Inside a one-line container everything stays on that line.
    if (!m_open.empty() && m_open.back().layout == Layout::Line)
        layout = Layout::Line;
    m_text.push_back(opener);
    m_open.push_back({layout, closer});
}

void JsonWriter::End()
{
    const Frame frame = m_open.back();
    m_open.pop_back();
    // An empty Block container closes on the same line, as "{}" or "[]".
    if (frame.layout == Layout::Block && frame.members > 0)
        NewLine(m_open.size());
    m_text.push_back(frame.closer);
}

void JsonWriter::BeginObject(Layout layout) { Begin('{', '}', layout); }
void JsonWriter::EndObject() { End(); }
void JsonWriter::BeginArray(Layout layout) { Begin('[', ']', layout); }
void JsonWriter::EndArray() { End(); }

void JsonWriter::Key(std::string_view name)
{
    BeforeValue();
    m_text += Quote(name);
    m_text += ": ";
    m_afterKey = true;
}

void JsonWriter::String(std::string_view utf8)
{
    BeforeValue();
    m_text += Quote(utf8);
}

void JsonWriter::Number(int64_t value)
{
    BeforeValue();
    m_text += std::to_string(value);
}

void JsonWriter::Bool(bool value)
{
    BeforeValue();
    m_text += value ? "true" : "false";
}

void JsonWriter::Null()
{
    BeforeValue();
    m_text += "null";
}

void JsonWriter::String(std::string_view name, std::string_view utf8)
{
    Key(name);
    String(utf8);
}

void JsonWriter::Number(std::string_view name, int64_t value)
{
    Key(name);
    Number(value);
}

void JsonWriter::Bool(std::string_view name, bool value)
{
    Key(name);
    Bool(value);
}

void JsonWriter::StringOrNull(std::string_view name, std::string_view utf8)
{
    Key(name);
    if (utf8.empty())
        Null();
    else
        String(utf8);
}

std::string JsonWriter::Finish()
{
    // Containers left open are closed here, so a document cut short still ends with every bracket
    // matched.
    while (!m_open.empty())
        End();
    m_text.push_back('\n');
    return std::move(m_text);
}

} // namespace varkel::cli
