#pragma once
// A small INI profile file with the Windows profile semantics: sections and
// keys found without regard to letter case, values without surrounding
// blanks and quotation marks, defaults for what is missing, and updates made
// in place so that every line not written keeps its bytes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile {
public:
    IniFile() = default;
    // The file's bytes as lines; anything at all is accepted.
    static IniFile Parse(std::string_view bytes);
    // The file at `path`; nothing when it cannot be read.
    static std::optional<IniFile> Load(const std::string& path);

    // The first matching section's first matching key: its value, trimmed of
    // blanks and one pair of enclosing ' or " quotes; the empty text for a
    // key with nothing after "="; `defaultValue` when the section or the key
    // is missing (a line without "=" is no key).
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    bool HasSection(std::string_view section) const { return FindSection(section).has_value(); }

    // Sets the key's value where it stands; a missing key goes after the last
    // non-blank line of its section, a missing section to the end of the file.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    // The whole file as it would be saved.
    std::string bytes() const;
    // Writes bytes() over `path`; false when that failed.
    bool Save(const std::string& path) const;

private:
    struct Line {
        Line(std::string text, std::string ending);

        std::string text;    // without its line end
        std::string ending;  // "\r\n", "\n", "\r" or "" (last line without one)
        bool header;         // a "[section]" line
        std::string name;    // the section's name, or the key of a key line; empty otherwise
    };
    struct Found {
        size_t section;  // index of the section's header line
        size_t end;      // one past the section's last line
    };
    std::optional<Found> FindSection(std::string_view section) const;
    std::optional<size_t> FindKey(const Found& where, std::string_view key) const;
    std::string NewLineEnding() const;

    std::vector<Line> lines_;
};
