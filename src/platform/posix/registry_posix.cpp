// The current user's registry as a .reg text file; HKEY_CLASSES_ROOT as given.
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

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
    // A fresh file of a name nobody can foresee, in the settings' own folder, then renamed over
    // the settings: a link planted under a fixed temporary name could make the save write
    // through it into another file.
    auto pattern = (userFile_.parent_path() / (userFile_.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    const auto text = hive.toRegText("HKEY_CURRENT_USER");
    std::size_t done = 0;
    while (done < text.size()) {
        const auto wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += static_cast<std::size_t>(wrote);
    }
    const bool closed = ::close(fd) == 0;
    if (done != text.size() || !closed || ::rename(pattern.c_str(), userFile_.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    return true;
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
