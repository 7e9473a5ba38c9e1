#pragma once
// The registry of the current user and of the file associations, with the Windows value
// types. On Linux the current user's part is kept in a text file of the Windows .reg form;
// the file associations part is empty unless a caller fills it (the tests do).
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowin::platform {

enum class RegRoot { CurrentUser, ClassesRoot };
enum class RegType { String, ExpandString, Dword, Binary };

struct RegValue {
    RegType type = RegType::String;
    std::string text;                 // String, ExpandString (UTF-8)
    std::uint32_t dword = 0;          // Dword
    std::vector<std::uint8_t> binary; // Binary

    static RegValue string(std::string s) { return {RegType::String, std::move(s), 0, {}}; }
    static RegValue number(std::uint32_t v) { return {RegType::Dword, {}, v, {}}; }
    static RegValue bytes(std::vector<std::uint8_t> b) { return {RegType::Binary, {}, 0, std::move(b)}; }
    bool operator==(const RegValue&) const = default;
};

// One root's keys and values, in memory. Key paths and value names compare without regard
// to case, as in Windows; an empty value name is the key's default value.
class RegHive {
public:
    struct Key {
        std::string path;  // as first written
        std::vector<std::pair<std::string, RegValue>> values;
    };

    [[nodiscard]] const Key* findKey(std::string_view path) const;
    Key& createKey(std::string_view path);
    [[nodiscard]] std::optional<RegValue> read(std::string_view path, std::string_view name) const;
    void write(std::string_view path, std::string_view name, RegValue value);
    [[nodiscard]] const std::map<std::string, Key>& keys() const { return keys_; }

    // The .reg text form, with `rootName` ("HKEY_CURRENT_USER") before every key path.
    [[nodiscard]] std::string toRegText(std::string_view rootName) const;
    // Reads the .reg text form; keys under other roots are ignored. Malformed lines are skipped.
    [[nodiscard]] static RegHive fromRegText(std::string_view text, std::string_view rootName);

private:
    std::map<std::string, Key> keys_;  // by upper-cased path
};

class Registry {
public:
    // `userFile`: where the current user's values live. `classesRoot`: the associations.
    explicit Registry(std::filesystem::path userFile, RegHive classesRoot = {});

    // Opens (and with `create`, creates) a key; false when it does not exist or cannot be made.
    [[nodiscard]] bool openKey(RegRoot root, std::string_view key, bool create);
    [[nodiscard]] std::optional<RegValue> read(RegRoot root, std::string_view key, std::string_view name);
    // False when the key cannot be created or the store cannot be saved.
    [[nodiscard]] bool write(RegRoot root, std::string_view key, std::string_view name, const RegValue& value);

    [[nodiscard]] const std::filesystem::path& userFile() const { return userFile_; }

private:
    [[nodiscard]] RegHive loadUser() const;
    [[nodiscard]] bool saveUser(const RegHive& hive) const;

    std::filesystem::path userFile_;
    RegHive classesRoot_;
};

}  // namespace tallowin::platform
