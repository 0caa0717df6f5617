#pragma once

#include "activation/ActivationFiles.h"
#include "activation/ActivationValues.h"
#include "activation/Disabling.h"
#include "activation/WallpaperChange.h"
#include "app/Unit2.h"
#include "platform/Autostart.h"
#include "platform/FileRegistry.h"
#include "platform/Registry.h"
#include "platform/TextFile.h"
#include "support/AppFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QToolButton>

#include <ostream>

// The program's windows with the registry store where pict4 finds it when its data and
// config folders are the test's own, so the real pict4 can run against the same store.
class CompanionFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        RegistryStore =
            std::make_shared<FileRegistryBackend>(Store.file("data/Pictora/Pictora/registry"));
        SetSystemRegistry(RegistryStore);
        SetSystemAutostartFolder(Store.file("config/autostart"));
    }

    QString Windows() const { return WindowsFolder(); }
    QString StateFile() const { return StateFileFor(QDir::toNativeSeparators(Windows())); }
    QString ExportList() const { return ExportListPath(QDir::toNativeSeparators(Windows())); }
    QString OwnFolder() const { return OwnBitmapFolder(QDir::toNativeSeparators(Windows())); }
    QString Value(RootKey root, const QString &key, const QString &name) const {
        return RegistryStore->ReadString(root, key, name).value_or("<absent>");
    }
    QString Wallpaper() const { return Value(RootKey::CurrentUser, DesktopKey, "Wallpaper"); }
    QString Position() const { return Value(RootKey::CurrentUser, ProgramKey, PositionValue); }
    QStringList OwnBitmaps() const { return QDir(OwnFolder()).entryList(QDir::Files); }
    QStringList SystemFiles() const {
        return QDir(Windows() + "/System")
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Enabled as the program leaves it, with the exported list replaced by `lines` and
    // the next log-in starting at `position`.
    void EnableWith(const QStringList &lines, int position = 0) {
        WriteTestBmp(Data.file("first.bmp"), 4, 3);
        StartApp();
        Form1->BestWidth = 800;
        Form1->BestHeight = 600;
        Form1->Pictures->ReplaceAll({{"first", "C", "BMP", "0", Data.file("first.bmp")}});
        Form1->sp1Click();
        StopApp();
        // The tests give the working area's numbers themselves, as an enable that stored
        // no kind for the area did.
        RegistryStore->DeleteValue(RootKey::LocalMachine, ProgramKey, AreaKindValue);
        SaveLines(ExportList(), lines);
        RegistryStore->WriteString(RootKey::CurrentUser, ProgramKey, PositionValue,
                                   QString::number(position));
    }

    // Everything enabling and the companion leave is gone, but the bitmaps the desktop may
    // still show: its setting never names a missing file.
    void ExpectAllRemoved() const {
        const QStringList system = SystemFiles();
        EXPECT_TRUE(system.isEmpty() || system == QStringList{"Pictora"})
            << system.join(", ").toStdString();
        EXPECT_LE(OwnBitmaps().size(), 2);
        if (Wallpaper().startsWith(OwnFolder())) {
            EXPECT_TRUE(QFile::exists(Wallpaper())) << Wallpaper().toStdString();
        }
        EXPECT_FALSE(RegistryStore->KeyExists(RootKey::LocalMachine, VendorKey));
        EXPECT_FALSE(RegistryStore->KeyExists(RootKey::CurrentUser, VendorKey));
        EXPECT_EQ(Value(RootKey::LocalMachine, RunKey, CompanionValueName), "<absent>");
        EXPECT_EQ(QDir(Store.file("config/autostart")).entryList(QDir::Files), QStringList());
    }

    void Disable() {
        ::Registry registry(RegistryStore);
        RemoveActivation(registry, QDir::toNativeSeparators(Windows()), StateFile());
    }
};
