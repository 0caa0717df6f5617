#pragma once

#include "viewing/Placement.h"

struct FileDialogRequest;
class PictureList;
class QString;
class QTreeView;
class QWidget;
class SpeedButton;
class TForm6;

// The picture list as the main window shows it: the model, and the view whose selection,
// current row and scroll position the commands read and keep.
struct ListInView {
    PictureList &Pictures;
    QTreeView &View;
};

// The four placement buttons; the one of the first selected entry is held down.
struct PlacementButtons {
    SpeedButton &Centre;
    SpeedButton &Tile;
    SpeedButton &Stretch;
    SpeedButton &Best;

    SpeedButton &Of(Placement placement) const;
};

// Holds down the first selected entry's placement button and shows the entry's path as
// the list's tip; with nothing selected nothing changes.
void ShowSelectedPlacement(ListInView list, const PlacementButtons &buttons);
// Writes the placement into every selected entry; with nothing selected its button only
// comes up again.
void SetSelectedPlacement(ListInView list, const PlacementButtons &buttons, Placement placement);
void RemoveSelectedEntries(ListInView list);
// Empties the list and names it untitled in `window`'s caption; an empty list is left
// as it is.
void ClearList(PictureList &pictures, QWidget &window);
// Removes the entries that repeat an earlier one; the others keep their selection, the
// current entry and their place in the view.
void RemoveRepeatedEntries(ListInView list);

// The list files: `dialog` opens in `folder` over `window`, whose caption then names the
// file. A file that cannot be read or parsed leaves the list and the caption as they were.
void LoadListFile(PictureList &pictures, QWidget &window, FileDialogRequest &dialog,
                  const QString &folder);
void SaveListFile(const PictureList &pictures, QWidget &window, FileDialogRequest &dialog,
                  const QString &folder);

// Brings the folder chooser up for the selected entries; with none selected it stays hidden.
void OpenFolderChooser(const QTreeView &list, TForm6 &chooser);
