/*
 * Installs a proxy style that shows tool tips with no wake-up delay. For a tool bar's extension
 * arrows it returns an icon whose engine asks the base style for the real icon only on its first
 * paint, pixmap, size or null query. The engine caches that icon, and a copy made by clone carries
 * the cache with it.
 */
#include "widgets/AppStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QWidget>

#include <optional>

namespace {
// Asks the style for the icon the first time it is drawn or measured.
class DeferredIconEngine : public QIconEngine {
public:
    // The const_cast only lets the widget be held in a QPointer, which becomes null if the widget
    // is destroyed; the engine never changes it.
    DeferredIconEngine(QStyle *style, QStyle::StandardPixmap which, const QWidget *widget)
        : Style(style), Which(which), Widget(const_cast<QWidget *>(widget)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }

private:
    // The first call fetches and stores the icon; later calls return the stored one. A null icon
    // stored because the style was gone stays null.
    QIcon Icon() {
        if (!Loaded)
            Loaded = Style ? Style->standardIcon(Which, nullptr, Widget) : QIcon();
        return *Loaded;
    }

    QPointer<QStyle> Style;
    QStyle::StandardPixmap Which;
    QPointer<QWidget> Widget; // only read
    std::optional<QIcon> Loaded;
};

class AppStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        // Zero makes a tip appear as soon as the pointer rests, instead of after the toolkit's
        // pause.
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option,
                       const QWidget *widget) const override {
        const bool overflowArrow = which == SP_ToolBarHorizontalExtensionButton ||
                                   which == SP_ToolBarVerticalExtensionButton;
        if (!overflowArrow)
            return QProxyStyle::standardIcon(which, option, widget);
        // The arrow is the same picture whatever the option says of the button's state.
        return QIcon(new DeferredIconEngine(baseStyle(), which, widget));
    }
};
} // namespace

void InstallAppStyle() {
    // Only the first call installs it; later calls keep the AppStyle already set, which
    // QApplication owns.
    if (!dynamic_cast<AppStyle *>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
}
