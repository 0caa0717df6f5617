// The picture list's handlers: adding from the file browser, placement, removing, repeated
// entries, list files and the folder chooser.
#include "app/Unit2.h"

#include "list/AddingCommands.h"
#include "list/ListCommands.h"
#include "list/Unit5.h"
#include "list/Unit6.h"
#include "options/Unit4.h"

#include <QTreeView>

namespace {
// Bundles the picture model with the tree view that shows it; the list handlers below pass this
// pair to the list commands.
ListInView ListOf(TForm1 &form) {
    return {*form.Pictures, *form.List1};
}

PlacementButtons PlacementButtonsOf(TForm1 &form) {
    return {*form.Center, *form.Tile, *form.Stretch, *form.Best};
}

// The options as the dialog shows them now, accepted or not.
AddingOptions CurrentAddingOptions(const TForm1 &form) {
    // Read through the global options window Form4, so it must exist before any adding starts; the
    // resolution comes from the main window's own fields.
    return {Form4->AttributeCode(), Form4->ShowSizeChecked(), form.ResolutionWidth,
            form.ResolutionHeight};
}

// Gathers references to the window's model, views, work images and batch index for the adding
// commands. Options is a lambda, so each read takes the dialog's state at that moment rather than
// when the context was built; it holds the form by reference, so the context must not outlive the
// form.
AddingContext AddingOf(TForm1 &form) {
    return {.Pictures = *form.Pictures,
            .ListView = *form.List1,
            .Files = *form.file1,
            .Bitmap = form.WorkBitmap,
            .Jpeg = form.WorkJpeg,
            .BatchIndex = form.BatchIndex,
            .Progress = *Form5,
            .Window = form,
            .Options = [&form] { return CurrentAddingOptions(form); }};
}
} // namespace

void TForm1::file1DblClick() {
    AddCurrentFile(AddingOf(*this));
}

void TForm1::N2Click() {
    AddAllFiles(AddingOf(*this));
}

void TForm1::N3Click() {
    AddSelectedFiles(AddingOf(*this));
}

// Qualified with :: because inside this member the plain name would find TForm1::AddFiles itself
// instead of the free function.
void TForm1::AddFiles(const QStringList &paths) {
    ::AddFiles(AddingOf(*this), paths);
}

void TForm1::List1Click() {
    ShowSelectedPlacement(ListOf(*this), PlacementButtonsOf(*this));
}

// The four placement handlers differ only in the Placement value they pass.
void TForm1::CenterClick() {
    SetSelectedPlacement(ListOf(*this), PlacementButtonsOf(*this), Placement::Centre);
}

void TForm1::TileClick() {
    SetSelectedPlacement(ListOf(*this), PlacementButtonsOf(*this), Placement::Tile);
}

void TForm1::StretchClick() {
    SetSelectedPlacement(ListOf(*this), PlacementButtonsOf(*this), Placement::Stretch);
}

void TForm1::BestClick() {
    SetSelectedPlacement(ListOf(*this), PlacementButtonsOf(*this), Placement::Best);
}

void TForm1::N5Click() {
    RemoveSelectedEntries(ListOf(*this));
}

void TForm1::CleanButtonClick() {
    ClearList(*Pictures, *this);
}

void TForm1::N6Click() {
    OpenFolderChooser(*List1, *Form6);
}

void TForm1::SpeedButton1Click() {
    RemoveRepeatedEntries(ListOf(*this));
}

void TForm1::LoadButtonClick() {
    LoadListFile(*Pictures, *this, load, Folders.UserFiles);
}

void TForm1::SaveButtonClick() {
    SaveListFile(*Pictures, *this, save, Folders.UserFiles);
}
