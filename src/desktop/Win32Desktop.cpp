// Compiled only on Windows.
#include "desktop/Win32Desktop.h"

#include <QDir>

#include <windows.h>

#include <string>

QColor Win32Desktop::BackgroundColor() const {
    const DWORD colour = GetSysColor(COLOR_DESKTOP);
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

DesktopOutcome Win32Desktop::Apply(const WallpaperSpec &spec) {
    // The wide-character call: a path with letters outside the code page must arrive intact.
    std::wstring path = QDir::toNativeSeparators(spec.File).toStdWString();
    if (!SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path.data(),
                               SPIF_UPDATEINIFILE | SPIF_SENDCHANGE)) {
        const QString message = QStringLiteral("Windows did not take the wallpaper %1 (error %2)")
                                    .arg(spec.File, QString::number(GetLastError()));
        qCWarning(lcDesktop).noquote() << message;
        return {false, message};
    }
    qCInfo(lcDesktop).noquote() << "Windows wallpaper set to" << spec.File;
    return {true, QString()};
}
