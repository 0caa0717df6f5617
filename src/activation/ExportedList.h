#pragma once

#include "list/PictureList.h"
#include "platform/TextEncoding.h"

#include <QString>

#include <vector>

// Writes the entries in the order drawn from `seed` to the exported list file, one
// "path|attribute" line each. Returns the index of the entry on the first line, or -1 for
// an empty list (nothing is written then).
int ExportPictureList(const std::vector<PictureEntry> &entries, quint32 seed,
                      const QString &exportPath);
// Writes the entries in the given order, replacing the file: in the code page when it holds
// every path, otherwise as UTF-8 after a byte-order mark.
void SaveExportedList(const std::vector<PictureEntry> &entries, const std::vector<int> &order,
                      const QString &exportPath, CodePage codePage = SystemCodePage);
