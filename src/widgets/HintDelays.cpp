/*
 * Replaces the application style with a proxy that reports no tool-tip wake-up delay and forwards
 * every other hint.
 */
#include "widgets/HintDelays.h"

#include <QApplication>
#include <QProxyStyle>

namespace {
class NoHintDelayStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

void ShowHintsWithoutDelay() {
    // This check keeps repeated calls from installing more than one proxy.
    if (!dynamic_cast<NoHintDelayStyle *>(QApplication::style()))
        QApplication::setStyle(new NoHintDelayStyle);
}
