#include "widgets/ErrorBox.h"

#include "platform/Errors.h"
#include "widgets/WidgetsLog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {
// Room in the title bar besides the text: the window's icon and its close button.
constexpr int TitleBarExtra = 120;
} // namespace

std::unique_ptr<QMessageBox> MakeErrorBox(const QString &title, const QString &message,
                                          QWidget *parent) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, title, message, QMessageBox::Ok,
                                             parent);
    // A short message would make the box narrower than its title. The title bar's font
    // is the desktop's; the application font is the nearest we can measure.
    const int wanted = QFontMetrics(QApplication::font()).horizontalAdvance(title) + TitleBarExtra;
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}

void InstallMessageBoxErrorBox() {
    SetErrorBox([](const QString &title, const QString &message) {
        // Said in the log as well, for a session whose boxes nobody sees.
        qCWarning(lcWidgets).noquote() << title + QStringLiteral(": ") + message;
        MakeErrorBox(title, message, QApplication::activeWindow())->exec();
    });
}
