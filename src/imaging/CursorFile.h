#pragma once

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QString>

#include <optional>

// A cursor from a Windows cursor file: its first image and hotspot.
struct CursorImage {
    QImage Image; // ARGB32
    QPoint HotSpot;
};

// Parses the bytes of a cursor file; nothing when they are not a valid cursor.
std::optional<CursorImage> ParseCursorFile(const QByteArray &bytes);
// Loads a cursor file; a missing or unreadable file gives no cursor and no message box (a
// warning in the log says why).
std::optional<QCursor> LoadCursorFile(const QString &path);

// The screen cursor table: entries set by index, looked up by controls.
void SetScreenCursor(int index, const QCursor &cursor);
std::optional<QCursor> ScreenCursor(int index);
void ClearScreenCursors();
