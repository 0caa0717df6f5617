/*
 * Shows, raises and focuses the folder chooser, only while a list row is selected.
 */
#include "list/ListCommands.h"

#include "list/Selection.h"
#include "list/Unit6.h"

#include <QTreeView>

void OpenFolderChooser(const QTreeView &list, TForm6 &chooser) {
    if (!FirstSelectedRow(list.selectionModel()))
        return;
    chooser.show();
    chooser.raise();
    chooser.activateWindow();
}
