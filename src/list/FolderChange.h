#pragma once

#include "platform/Paths.h"

#include <QString>

// The path moved to `folder`: the folder, one separator, and the stored path's part from
// its last separator on. A path without a separator is taken as a bare file name (on
// Windows after a drive's ':'), so "x.jpg" and "D:x.jpg" both become folder\x.jpg.
QString ChangeFolder(const QString &path, const QString &folder,
                     PathStyle style = NativePathStyle());
