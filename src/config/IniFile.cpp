/*
 * Keeps an INI file as a list of lines, each holding its own text and line ending plus a name
 * worked out once at construction: a header's section name or a key line's key. Parse splits bytes
 * into these lines. FindSection and FindKey find a section's line range and a key within it by
 * case-insensitive comparison, and ReadString and WriteString build on them. WriteString edits or
 * inserts whole lines and leaves the rest alone, so bytes() gives back every unwritten line byte
 * for byte, and Parse followed by bytes() returns the input unchanged.
 */
#include "config/IniFile.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

constexpr std::string_view Blanks = " \t\r\v\f";
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Returns an empty view when the text is all blanks; otherwise the slice from the first to the
// last non-blank character, e.g. "  a b \r" gives "a b".
std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// Folds only ASCII A to Z; every other byte, including those of UTF-8 sequences, must match
// exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

// "[name]" (blanks allowed around and inside): the name.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    // The last ']' closes the name, so "[a]b]" names "a]b" and text after the final ']' is
    // ignored; a line without any ']' is no header.
    const auto close = line.rfind(']');
    if (line.empty() || line.front() != '[' || close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line.  A line without "=" names no key, so a
// lookup of that name falls back to its default as the profile functions do.
std::optional<std::string_view> KeyName(std::string_view line)
{
    const auto equals = line.find('=');
    // A header that contains '=' stays a header and never names a key.
    if (equals == std::string_view::npos || SectionName(line))
        return std::nullopt;
    const std::string_view key = Trim(line.substr(0, equals));
    if (key.empty())
        return std::nullopt;
    return key;
}

std::string_view Value(std::string_view line)
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return {};
    std::string_view value = Trim(line.substr(equals + 1));
    // One pair of matching quotes is removed: "\"x\"" gives x, while "\"x'" and a lone quote stay
    // as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

bool Blank(std::string_view line) { return Trim(line).empty(); }

}  // namespace

IniFile::Line::Line(std::string lineText, std::string lineEnding)
    : text(std::move(lineText)), ending(std::move(lineEnding))
{
    // An editor that saves with a UTF-8 byte order mark puts it before the
    // first section; unseen, that section's values would silently become
    // the defaults.  The mark itself stays in the file's bytes.
    std::string_view classified = text;
    if (classified.starts_with(Utf8ByteOrderMark))
        classified.remove_prefix(Utf8ByteOrderMark.size());
    const auto section = SectionName(classified);
    header = section.has_value();
    // A line that is neither header nor key gets an empty name, which FindKey skips.
    name = std::string(section ? *section : KeyName(classified).value_or(""));
}

IniFile IniFile::Parse(std::string_view bytes)
{
    // A line ends at CR LF, LF or a lone CR (older editors), and keeps its
    // own ending so that rewritten files change only the lines written.
    IniFile file;
    size_t start = 0;
    while (start < bytes.size()) {
        // Example: "a\r\nb\rc" gives lines "a", "b" and "c" with endings "\r\n", "\r" and none;
        // empty input gives no lines, and a final line end adds no empty line after it.
        const auto end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            file.lines_.push_back({std::string(bytes.substr(start)), ""});
            break;
        }
        // A CR counts as CR LF only when the LF follows it within the bytes.
        const bool crLf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
        const size_t endingSize = crLf ? 2 : 1;
        file.lines_.push_back({std::string(bytes.substr(start, end - start)),
                               std::string(bytes.substr(end, endingSize))});
        start = end + endingSize;
    }
    return file;
}

std::optional<IniFile> IniFile::Load(const std::string& path)
{
    std::error_code error;
    // The error_code overload does not throw; when the check itself fails it returns false and the
    // open below decides.
    if (std::filesystem::is_directory(path, error))
        return std::nullopt;
    // The stream is closed on every return path.
    const std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!stream)
        return std::nullopt;
    std::string bytes;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, stream.get())) > 0)
        bytes.append(block, got);
    // A read error fails the whole load rather than yielding part of the file.
    if (std::ferror(stream.get()))
        return std::nullopt;
    return Parse(bytes);
}

std::optional<IniFile::Found> IniFile::FindSection(std::string_view section) const
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        // Only the first header with the name counts; later sections of that name are ignored by
        // reading and writing alike.
        if (!lines_[i].header || !SameName(lines_[i].name, section))
            continue;
        size_t end = i + 1;
        // The section runs to the next header of any name or to the end of the file.
        while (end < lines_.size() && !lines_[end].header)
            ++end;
        return Found{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniFile::FindKey(const Found& where, std::string_view key) const
{
    for (size_t i = where.section + 1; i < where.end; ++i) {
        // Lines that are neither headers nor keys have empty names and are passed over.
        if (!lines_[i].name.empty() && SameName(lines_[i].name, key))
            return i;
    }
    return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    const auto where = FindSection(section);
    const auto line = where ? FindKey(*where, key) : std::nullopt;
    // Example: with a "[Main]" line followed by "speed = '12' ", ReadString("main", "SPEED", "0")
    // gives "12"; without that key it gives "0".
    return std::string(line ? Value(lines_[*line].text) : defaultValue);
}

std::string IniFile::NewLineEnding() const
{
    for (const Line& line : lines_) {
        if (!line.ending.empty())
            return line.ending;
    }
    // With no line end anywhere, as in an empty or one-line file, new lines end in CR LF.
    return "\r\n";
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // Chosen before any change, so added lines use the ending the file already has.
    const std::string ending = NewLineEnding();
    const auto where = FindSection(section);
    if (where) {
        if (const auto line = FindKey(*where, key)) {
            Line& found = lines_[*line];
            // The key keeps the spelling found in the file; the old spacing and quotes are
            // dropped, and the line keeps its ending.
            found.text = found.name + "=" + std::string(value);
            return;
        }
    }
    size_t at = lines_.size();
    if (where) {
        at = where->end;
        // Example: header at 0, key at 1, a blank line at 2 and the next header at 3 give end 3
        // and insertion at 2, so the blank separator stays after the new key; a section holding
        // only blank lines receives it just below its header.
        while (at > where->section + 1 && Blank(lines_[at - 1].text))
            --at;
    }
    // The line before the insertion must end before a new one can start.
    if (at > 0 && lines_[at - 1].ending.empty())
        lines_[at - 1].ending = ending;
    std::vector<Line> added;
    // A missing section is appended whole, header first, at the end of the file.
    if (!where)
        added.push_back({"[" + std::string(section) + "]", ending});
    added.push_back({std::string(key) + "=" + std::string(value), ending});
    // The Line constructor classifies the new lines, so later lookups find them.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
}

std::string IniFile::bytes() const
{
    std::string all;
    for (const Line& line : lines_)
        all += line.text + line.ending;
    return all;
}

bool IniFile::Save(const std::string& path) const
{
    // Opening for writing empties the file before bytes() is written to it.
    FILE* stream = std::fopen(path.c_str(), "wb");
    if (!stream)
        return false;
    const std::string all = bytes();
    const bool written = std::fwrite(all.data(), 1, all.size(), stream) == all.size();
    // fclose may flush buffered data, so its result counts as much as fwrite's.
    return std::fclose(stream) == 0 && written;
}
