// Compiled only on Windows.
#include "desktop/Win32Desktop.h"

#include <QDir>

#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

#include <string>

namespace {
std::wstring NativePath(const QString &file) {
    // The wide-character calls: a path with letters outside the code page must arrive intact.
    return QDir::toNativeSeparators(file).toStdWString();
}

// COM for this thread while it lives; a thread that had it keeps it.
class ComScope {
public:
    ComScope() : Result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(Result))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;
    bool Usable() const { return SUCCEEDED(Result) || Result == RPC_E_CHANGED_MODE; }

private:
    HRESULT Result;
};

QString Hex(HRESULT result) {
    return QStringLiteral("0x%1").arg(quint32(result), 8, 16, QLatin1Char('0'));
}

// Every monitor its own file, found by its rectangle. Empty on success, else why not.
QString SetPerMonitor(const WallpaperSpec &spec) {
    ComScope com;
    if (!com.Usable())
        return QStringLiteral("COM is not available");
    IDesktopWallpaper *wallpaper = nullptr;
    HRESULT result =
        CoCreateInstance(CLSID_DesktopWallpaper, nullptr, CLSCTX_ALL, __uuidof(IDesktopWallpaper),
                         reinterpret_cast<void **>(&wallpaper));
    if (FAILED(result) || !wallpaper)
        return QStringLiteral("no per-monitor wallpaper interface (%1)").arg(Hex(result));
    QString problem;
    UINT count = 0;
    result = wallpaper->GetMonitorDevicePathCount(&count);
    if (FAILED(result))
        problem = QStringLiteral("monitors not listed (%1)").arg(Hex(result));
    for (UINT i = 0; problem.isEmpty() && i < count; ++i) {
        LPWSTR id = nullptr;
        RECT rect{};
        if (FAILED(wallpaper->GetMonitorDevicePathAt(i, &id)) || !id)
            continue;
        // A monitor path that is listed but not attached has no rectangle: skip it.
        if (SUCCEEDED(wallpaper->GetMonitorRECT(id, &rect))) {
            const QRect geometry(QPoint(rect.left, rect.top),
                                 QPoint(rect.right - 1, rect.bottom - 1));
            const QString file = FileForMonitorAt(spec, geometry);
            const std::wstring path = NativePath(file);
            result = wallpaper->SetWallpaper(id, path.c_str());
            if (FAILED(result))
                problem = QStringLiteral("Windows did not take the wallpaper %1 (%2)")
                              .arg(file, Hex(result));
            else
                qCInfo(lcDesktop).noquote()
                    << "Windows wallpaper of the monitor at" << geometry << "set to" << file;
        }
        CoTaskMemFree(id);
    }
    // Each file was composed at its monitor's size: shown pixel for pixel.
    if (problem.isEmpty())
        wallpaper->SetPosition(DWPOS_CENTER);
    wallpaper->Release();
    return problem;
}
} // namespace

QColor Win32Desktop::BackgroundColor() const {
    const DWORD colour = GetSysColor(COLOR_DESKTOP);
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

DesktopOutcome Win32Desktop::Apply(const WallpaperSpec &spec) {
    if (spec.Monitors.size() > 1) {
        const QString problem = SetPerMonitor(spec);
        if (problem.isEmpty())
            return {true, QString()};
        // Older Windows has no per-monitor call: every monitor shows the primary's file.
        qCWarning(lcDesktop).noquote() << "per-monitor wallpaper not set:" << problem;
    }
    std::wstring path = NativePath(spec.File);
    if (!SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path.data(),
                               SPIF_UPDATEINIFILE | SPIF_SENDCHANGE)) {
        return {false, QStringLiteral("Windows did not take the wallpaper %1 (error %2)")
                           .arg(spec.File, QString::number(GetLastError()))};
    }
    qCInfo(lcDesktop).noquote() << "Windows wallpaper set to" << spec.File;
    return {true, QString()};
}
