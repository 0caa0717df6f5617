#pragma once

#include <QString>

// The main window's caption: the program's title and the name of the list file the
// picture list was last loaded from or saved to.
inline const QString ProgramTitle = QStringLiteral("Pictora v4.5");
inline const QString UntitledListCaption = QStringLiteral("Pictora v4.5 :: Без названия.iml");
