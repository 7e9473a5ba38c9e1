#pragma once
// The pictures the results panel and the preview draw themselves: the 17 icons of the
// category tree, the file-type icons of the list (the system's own or the MIME database's,
// cached per extension) and the three fixed pictures of the preview.
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QString>

#include <memory>
#include <unordered_map>

#include "app/file_icon_source.h"
#include "app/system_bindings.h"

namespace tallowin::app {

// Icon `index` (0..16) of the category tree; an empty icon outside that range.
[[nodiscard]] QIcon categoryIcon(int index);

// The fixed picture "WAV" (150 x 139), "AVI" (243 x 245) or "EXEDLL" (240 x 220), looked up
// without regard to case; a null image for any other name.
[[nodiscard]] QImage builtinPicture(const QString& name);

// The picture of `pixels` (a null image when they are not valid()).
[[nodiscard]] QImage imageFromPixels(const IconPixels& pixels);

// File-type icons of the list. A list of 100,000 finds has a handful of extensions, so each
// extension costs one look-up, once: in `source` where the system has one, else one MIME
// look-up and one theme look-up. What finds nothing gets a generic page.
class FileIconCache {
public:
    explicit FileIconCache(std::unique_ptr<FileIconSource> source = systemFileIconSource());
    [[nodiscard]] QIcon iconFor(const QString& fileName);

private:
    [[nodiscard]] QIcon lookUp(const QString& fileName, const QString& extension);

    std::unique_ptr<FileIconSource> source_;
    QMimeDatabase mimeDb_;
    std::unordered_map<QString, QIcon> byExtension_;
    QIcon generic_;
};

}  // namespace tallowin::app
