#pragma once
// Catalog look-ups as Qt strings. Every call site names the section, the key and the English
// text shown when the language file lacks them.
#include <QString>

#include <string_view>

#include "settings/catalog.h"

namespace tallowin::app {

[[nodiscard]] inline QString catalogText(const Catalog& catalog, std::string_view section, std::string_view key,
                                         std::string_view english)
{
    return QString::fromStdString(catalog.ReadString(section, key, english));
}

// For the labels the window shows with a colon of its own after the catalog text: the colon in
// the language's own form (French sets a no-break space before it), from the catalog too.
[[nodiscard]] inline QString withColon(const Catalog& catalog, const QString& text)
{
    return text + catalogText(catalog, "Messages", "Colon", ":");
}

}  // namespace tallowin::app
