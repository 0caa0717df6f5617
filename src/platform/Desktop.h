#pragma once

#include <QColor>
#include <QString>

#include <memory>

// The running desktop: its background colour and telling it about a new wallpaper.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual QColor BackgroundColor() const = 0;
    // Asks the desktop to take the wallpaper values just written.
    virtual void ApplyWallpaper(const QString &path, const QString &tile, const QString &style) = 0;
};

// The null back end: black background, applying does nothing.
class NullDesktop : public Desktop {
public:
    QColor BackgroundColor() const override { return Qt::black; }
    void ApplyWallpaper(const QString &, const QString &, const QString &) override {}
};

Desktop &CurrentDesktop();
void SetCurrentDesktop(std::unique_ptr<Desktop> desktop);
