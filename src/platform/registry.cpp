/*
 * Keeps registry keys in memory in a map keyed by the upper-cased, backslash-trimmed path, so key
 * lookups ignore ASCII case. It converts a hive to and from the .reg text form. Each key holds its
 * values as a vector of name/value pairs, searched one by one with case-folded names, so write
 * replaces a value in place and the first write fixes its order. toRegText writes strings quoted,
 * expandable strings as hex of UTF-16LE with a zero terminator, dwords as eight hex digits and
 * binary data as hex. fromRegText reads those forms back, joins continued hex lines and skips
 * every line it cannot parse.
 */
#include "platform/registry.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tallowin::platform {
namespace {

// Only ASCII letters are folded; the bytes of multi-byte UTF-8 characters pass unchanged, so
// non-ASCII names compare with case.
std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// For example, "\Software\X\" becomes "Software\X"; a path made only of backslashes becomes empty.
std::string trimKeyPath(std::string_view path)
{
    while (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return std::string(path);
}

// A backslash or a double quote gets a backslash before it, so a"b becomes "a\"b"; parseQuoted
// reverses this.
std::string quote(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Each byte becomes two lowercase hex digits, joined by commas on one line: {0x41, 0x00} gives
// "41,00", and an empty vector gives an empty string.
std::string hexList(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    char part[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(part, sizeof part, "%02x", bytes[i]);
        if (i)
            out.push_back(',');
        out += part;
    }
    return out;
}

// Groups of one or two hex digits are taken between commas, and spaces, tabs, backslashes and line
// ends are ignored. A group of three or more digits, or any other character, rejects the whole
// list. Empty groups such as ",," are skipped, so empty text gives an empty vector.
std::optional<std::vector<std::uint8_t>> parseHexList(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    std::string digits;
    auto flush = [&]() -> bool {
        if (digits.empty())
            return true;
        if (digits.size() > 2)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
        digits.clear();
        return true;
    };
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
        else if (c == ',') {
            if (!flush())
                return std::nullopt;
        } else if (c != ' ' && c != '\t' && c != '\\' && c != '\r' && c != '\n')
            return std::nullopt;
    }
    if (!flush())
        return std::nullopt;
    return bytes;
}

// Parses a quoted .reg string starting at text[0] == '"'; sets `used` to the characters taken.
std::optional<std::string> parseQuoted(std::string_view text, std::size_t& used)
{
    if (text.empty() || text[0] != '"')
        return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        // A backslash takes the next character literally; a backslash as the last character is
        // kept as text, and the string is then left unterminated.
        if (text[i] == '\\' && i + 1 < text.size()) {
            out.push_back(text[++i]);
        } else if (text[i] == '"') {
            used = i + 1;
            return out;
        } else {
            out.push_back(text[i]);
        }
    }
    // With no closing quote the text is malformed.
    return std::nullopt;
}

// Reads little-endian 16-bit units and stops at the first zero unit, so the terminator added by
// utf8ToUtf16le is dropped; an odd trailing byte is ignored.
std::string utf16leToUtf8(const std::vector<std::uint8_t>& b)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        std::uint32_t cp = b[i] | (b[i + 1] << 8);
        if (cp == 0)
            break;
        // A high surrogate followed by a low one is combined: D83D then DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600. An unpaired surrogate is encoded as it stands.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < b.size()) {
            const std::uint32_t lo = b[i + 2] | (b[i + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The lead byte's high bits set how many continuation bytes follow, and only their low six bits
// are used, without checking them. A sequence cut short at the end keeps the bits gathered so far.
std::vector<std::uint8_t> utf8ToUtf16le(std::string_view s)
{
    std::vector<std::uint8_t> out;
    auto put = [&](std::uint32_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = c;
        int extra = 0;
        if (c >= 0xF0) { cp = c & 0x07; extra = 3; }
        else if (c >= 0xE0) { cp = c & 0x0F; extra = 2; }
        else if (c >= 0xC0) { cp = c & 0x1F; extra = 1; }
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = cp << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
        // For example, U+1F600 becomes 0xF600 after the subtraction, then D800 + 0x3D = D83D and
        // DC00 + 0x200 = DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    // The zero unit ends the string as expandable-string data stores it, and toRegText writes it
    // out in the hex list.
    put(0);
    return out;
}

}  // namespace

const RegHive::Key* RegHive::findKey(std::string_view path) const
{
    // Uses the same normalizing as createKey, so "software\x\" finds the key written as
    // "Software\X".
    const auto it = keys_.find(upperAscii(trimKeyPath(path)));
    return it == keys_.end() ? nullptr : &it->second;
}

RegHive::Key& RegHive::createKey(std::string_view path)
{
    const auto trimmed = trimKeyPath(path);
    auto [it, inserted] = keys_.try_emplace(upperAscii(trimmed));
    // The path keeps the casing of its first creation; later calls with other casing leave it
    // unchanged.
    if (inserted)
        it->second.path = trimmed;
    return it->second;
}

std::optional<RegValue> RegHive::read(std::string_view path, std::string_view name) const
{
    const auto* key = findKey(path);
    if (!key)
        return std::nullopt;
    const auto wanted = upperAscii(name);
    for (const auto& [n, v] : key->values)
        if (upperAscii(n) == wanted)
            return v;
    return std::nullopt;
}

void RegHive::write(std::string_view path, std::string_view name, RegValue value)
{
    auto& key = createKey(path);
    const auto wanted = upperAscii(name);
    for (auto& [n, v] : key.values) {
        if (upperAscii(n) == wanted) {
            v = std::move(value);
            return;
        }
    }
    // New names go at the end, so toRegText lists values in the order they were first written.
    key.values.emplace_back(std::string(name), std::move(value));
}

std::string RegHive::toRegText(std::string_view rootName) const
{
    std::ostringstream out;
    out << "Windows Registry Editor Version 5.00\n";
    // Keys come out in map order, sorted by upper-cased path, so a parent key precedes its
    // children.
    for (const auto& [upper, key] : keys_) {
        out << "\n[" << rootName << '\\' << key.path << "]\n";
        for (const auto& [name, value] : key.values) {
            // The default value, which has an empty name, is written as @.
            out << (name.empty() ? std::string("@") : quote(name)) << '=';
            switch (value.type) {
            case RegType::String: out << quote(value.text); break;
            case RegType::ExpandString: out << "hex(2):" << hexList(utf8ToUtf16le(value.text)); break;
            case RegType::Dword: {
                char digits[9];
                // For example, 255 is written as dword:000000ff.
                std::snprintf(digits, sizeof digits, "%08x", value.dword);
                out << "dword:" << digits;
                break;
            }
            case RegType::Binary: out << "hex:" << hexList(value.binary); break;
            }
            out << '\n';
        }
    }
    return out.str();
}

RegHive RegHive::fromRegText(std::string_view text, std::string_view rootName)
{
    RegHive hive;
    // A key header must start with the root name and a backslash, compared without regard to case.
    const std::string prefix = upperAscii(rootName) + "\\";
    std::istringstream in {std::string(text)};
    std::string line, pending;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        // Handles lines from files with CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A continued line is joined to the one before it, and the joined line then passes the
        // same checks, so it can continue again.
        if (!pending.empty()) {
            pending += line;
            line.swap(pending);
            pending.clear();
        }
        // Only lines holding "=hex" continue, since wrapped hex lists end their lines with a
        // backslash; that backslash is dropped before the join.
        if (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos) {
            pending = line.substr(0, line.size() - 1);
            continue;
        }
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const auto close = line.rfind(']');
            // Every header ends the current key, even one under another root or one without a
            // closing bracket, so the values that follow it are skipped.
            current = nullptr;
            if (close == std::string::npos)
                continue;
            // "[HKEY_CURRENT_USER\Software\X]" with that root gives "Software\X"; a header naming
            // only the root has no trailing backslash and is ignored.
            const auto path = line.substr(1, close - 1);
            if (upperAscii(path).rfind(prefix, 0) == 0)
                current = &hive.createKey(path.substr(prefix.size()));
            continue;
        }
        if (!current)
            continue;
        std::string name;
        std::size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else {
            std::size_t used = 0;
            auto parsed = parseQuoted(line, used);
            if (!parsed)
                continue;
            name = std::move(*parsed);
            pos = used;
        }
        // The '=' must follow the name directly; whitespace around it is not accepted.
        if (pos >= line.size() || line[pos] != '=')
            continue;
        const std::string_view data = std::string_view(line).substr(pos + 1);
        RegValue value;
        if (!data.empty() && data[0] == '"') {
            std::size_t used = 0;
            // Any characters after the closing quote are ignored.
            auto parsed = parseQuoted(data, used);
            if (!parsed)
                continue;
            value = RegValue::string(std::move(*parsed));
        } else if (data.rfind("dword:", 0) == 0) {
            const auto digits = data.substr(6);
            std::uint32_t number = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
            // Rejects an empty value, more than eight digits, overflow, and characters after the
            // digits.
            if (digits.empty() || digits.size() > 8 || ec != std::errc() || end != digits.data() + digits.size())
                continue;
            value = RegValue::number(number);
        } else if (data.rfind("hex(2):", 0) == 0) {
            auto bytes = parseHexList(data.substr(7));
            if (!bytes)
                continue;
            value = {RegType::ExpandString, utf16leToUtf8(*bytes), 0, {}};
        } else if (data.rfind("hex:", 0) == 0) {
            auto bytes = parseHexList(data.substr(4));
            if (!bytes)
                continue;
            value = RegValue::bytes(std::move(*bytes));
        } else {
            continue;
        }
        // Values are appended, not merged as write merges them, so a name repeated in the text
        // gives two entries, and read finds the first.
        current->values.emplace_back(std::move(name), std::move(value));
    }
    return hive;
}

}  // namespace tallowin::platform
