#pragma once

#include <QString>

class Registry;

// What is rotating while the manager is enabled, for the hint on "Выключить": the number
// of pictures comes from the exported list, the list's name is kept beside the working
// area under the program's key (the companion reads only the values it knows there, and
// disabling removes the whole key).

// The value under the program's key that names the enabled list.
inline const QString EnabledListValue = QStringLiteral("ListName");

// Writes the name of the enabled list under the program's key, creating it.
void RecordEnabledList(Registry &registry, const QString &listName);
// The recorded name; empty when none was recorded (enabled by an older version).
QString RecordedEnabledList(Registry &registry);

// The pictures in an exported list file: its lines that are not empty. 0 when it cannot
// be read. Counted without building the lines, so a long list costs no memory.
int CountExportedPictures(const QString &exportPath);

// The list's name in the main window's caption ("Pictora v4.5 :: name.iml").
QString ListNameOfCaption(const QString &caption);

// "Сменяются 12 картинок из списка «a.iml»", with the Russian plural of the count; without
// a name, the count alone.
QString RotationHint(int count, const QString &listName);
