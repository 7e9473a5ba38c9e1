// The current user's registry as a .reg text file; HKEY_CLASSES_ROOT as given.
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/registry.h"

namespace tallowin::platform {

Registry::Registry(std::filesystem::path userFile, RegHive classesRoot)
    : userFile_(std::move(userFile)), classesRoot_(std::move(classesRoot))
{
}

RegHive Registry::loadUser() const
{
    std::ifstream in(userFile_, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return RegHive::fromRegText(text.str(), "HKEY_CURRENT_USER");
}

bool Registry::saveUser(const RegHive& hive) const
{
    std::error_code ec;
    std::filesystem::create_directories(userFile_.parent_path(), ec);
    auto temp = userFile_;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << hive.toRegText("HKEY_CURRENT_USER");
        if (!out.flush())
            return false;
    }
    std::filesystem::rename(temp, userFile_, ec);
    return !ec;
}

bool Registry::openKey(RegRoot root, std::string_view key, bool create)
{
    if (root == RegRoot::ClassesRoot)
        return classesRoot_.findKey(key) != nullptr;
    auto hive = loadUser();
    if (hive.findKey(key))
        return true;
    if (!create)
        return false;
    hive.createKey(key);
    return saveUser(hive);
}

std::optional<RegValue> Registry::read(RegRoot root, std::string_view key, std::string_view name)
{
    if (root == RegRoot::ClassesRoot)
        return classesRoot_.read(key, name);
    return loadUser().read(key, name);
}

bool Registry::write(RegRoot root, std::string_view key, std::string_view name, const RegValue& value)
{
    if (root == RegRoot::ClassesRoot)
        return false;  // the associations are never written by this program
    auto hive = loadUser();
    hive.write(key, name, value);
    return saveUser(hive);
}

}  // namespace tallowin::platform
