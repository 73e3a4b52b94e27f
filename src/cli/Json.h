#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varkel::cli {

// A small writer for the --json output: objects, arrays, strings (UTF-8 in,
// escaped as JSON requires), integers, booleans and null, indented by two
// blanks. Members come out in the order they are written, so the field order
// of the output is stable.
class JsonWriter {
public:
    // Block puts every member on a line of its own; Line keeps the whole
    // container on one line (and everything inside it).
    enum class Layout : uint8_t { Block, Line };

    void BeginObject(Layout layout = Layout::Block);
    void EndObject();
    void BeginArray(Layout layout = Layout::Block);
    void EndArray();
    // The name of the next member of the open object.
    void Key(std::string_view name);
    void String(std::string_view utf8);
    void Number(int64_t value);
    void Bool(bool value);
    void Null();

    // A whole member of the open object, name and value in one call.
    void String(std::string_view name, std::string_view utf8);
    void Number(std::string_view name, int64_t value);
    void Bool(std::string_view name, bool value);
    // A string member that is null where the text is empty: nothing to tell.
    void StringOrNull(std::string_view name, std::string_view utf8);

    // The document with a final newline.
    std::string Finish();

    // The JSON string literal of `utf8`, quotes included.
    static std::string Quote(std::string_view utf8);

private:
    struct Frame {
        Layout layout;
        char closer;
        int members = 0;
    };
    void BeforeValue();
    void Begin(char opener, char closer, Layout layout);
    void End();
    void NewLine(std::size_t depth);

    std::string m_text;
    std::vector<Frame> m_open;
    bool m_afterKey = false;
};

} // namespace varkel::cli
