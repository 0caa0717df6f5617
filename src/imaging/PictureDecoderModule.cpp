/*
 * Lets HEIF, AVIF and JPEG XL pictures be read through a plug-in loaded only on first use.
 * ModuleCodec stands in for the plug-in's decoder: its first call runs Load, which tries each
 * candidate path, checks the plug-in's interface identifier from its metadata, and keeps the first
 * decoder of its kind. What was found, or why nothing was, is kept for the rest of the run, and a
 * failure is not retried. After that, ReadSize and Decode either forward to the real decoder or
 * throw an EPictureError naming the file. DecodedSize gives the full size when there is no
 * decoder.
 */
#include "imaging/PictureDecoderModule.h"

#include "imaging/PictureDecoderPlugin.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPluginLoader>

#include <functional>
#include <mutex>

namespace {
// The plug-in's decoders, or why there are none. Its identifier is read from the file
// before anything of it is loaded: one of another version is never run.
PictureDecoders *LoadDecoders(const QString &path, QString &problem) {
    // Kept loaded for the rest of the run: the decoders' code lives in it.
    auto *loader = new QPluginLoader(path);
    // metaData() reads the plug-in's embedded metadata without loading its library, so the check
    // runs before any of its code.
    const QString iid = loader->metaData().value(QLatin1String("IID")).toString();
    if (iid != QLatin1String(PICTORA_PICTURE_DECODERS_IID)) {
        // An empty identifier means the file carries no plug-in metadata; the loader's own error
        // text says why.
        problem = iid.isEmpty() ? QStringLiteral("%1 is no plug-in of Pictora: %2")
                                      .arg(QDir::toNativeSeparators(path), loader->errorString())
                                : QStringLiteral("%1 was built for another version of Pictora "
                                                 "(interface %2, this program needs %3)")
                                      .arg(QDir::toNativeSeparators(path), iid,
                                           QLatin1String(PICTORA_PICTURE_DECODERS_IID));
        delete loader;
        return nullptr;
    }
    // instance() is the first step that loads the library; qobject_cast gives null when the root
    // object does not implement PictureDecoders.
    if (auto *decoders = qobject_cast<PictureDecoders *>(loader->instance()))
        return decoders;
    problem = loader->errorString();
    // Unloaded before deleting: the instance failed, so nothing of the library is kept in use.
    loader->unload();
    delete loader;
    return nullptr;
}

// Stands for a decoder of the plug-in until its first use, then hands every call on.
class ModuleCodec : public PictureCodec {
public:
    // `candidates` is asked on first use, once the application (and its folder) is known.
    ModuleCodec(PictureKind kind, std::function<QStringList()> candidates)
        : Kind(kind), Candidates(std::move(candidates)) {}

    QSize ReadSize(QIODevice &file, const QString &name) const override {
        return Real(name).ReadSize(file, name);
    }
    QSize DecodedSize(QSize full, QSize target) const override {
        Load();
        return Loaded ? Loaded->DecodedSize(full, target) : full;
    }
    QImage Decode(const QByteArray &bytes, QSize full, QSize target, const std::atomic<bool> *stop,
                  const QString &name) const override {
        return Real(name).Decode(bytes, full, target, stop, name);
    }

private:
    void Load() const {
        // call_once runs the search just once even when several threads decode at the same time;
        // Loaded and Problem are written only inside it and are read after it returns.
        std::call_once(Once, [this] {
            const QStringList candidates = Candidates();
            QStringList problems;
            for (const QString &path : candidates) {
                if (!QFile::exists(path))
                    continue;
                QString problem;
                if (PictureDecoders *decoders = LoadDecoders(path, problem)) {
                    // A plug-in that lacks this kind does not end the search; the next candidate
                    // is tried.
                    if ((Loaded = decoders->Codec(Kind)))
                        return;
                    problem = QStringLiteral("%1 has no decoder of this kind")
                                  .arg(QDir::toNativeSeparators(path));
                }
                problems << problem;
            }
            // An empty problem list means no candidate existed, e.g. "none of /opt/p/a.so,
            // /opt/p/b.so exists".
            if (problems.isEmpty())
                problems << QStringLiteral("none of %1 exists")
                                .arg(QDir::toNativeSeparators(
                                    candidates.join(QStringLiteral(", "))));
            Problem = problems.join(QStringLiteral("; "));
        });
    }

    const PictureCodec &Real(const QString &name) const {
        Load();
        // Every later call throws again with the same Problem, because the search is not repeated.
        if (!Loaded)
            throw EPictureError(name, QStringLiteral("модуль, читающий картинки %1, не загружен "
                                                     "(%2)")
                                          .arg(KindNames(), Problem));
        return *Loaded;
    }

    QString KindNames() const {
        return Kind == PictureKind::Heif ? QStringLiteral("HEIF и AVIF") : PictureTypeText(Kind);
    }

    const PictureKind Kind;
    const std::function<QStringList()> Candidates;
    mutable std::once_flag Once;
    // Mutable because the PictureCodec methods are const but must fill these fields on first use.
    mutable const PictureCodec *Loaded = nullptr;
    mutable QString Problem;
};

QStringList ModuleCandidates() {
    // Asked inside the function because the application's folder is known only after
    // QCoreApplication exists.
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral(PICTORA_PICTURES_MODULE_NAME);
    return {
        programDir + QLatin1Char('/') + name,
        QDir::cleanPath(programDir + QStringLiteral("/" PICTORA_MODULE_DIR_FROM_BIN "/") + name)};
}
} // namespace

const PictureCodec &PluginCodec(PictureKind kind) {
    // The kinds the plug-in reads, one stand-in each; HEIF stands for AVIF as well.
    static const ModuleCodec heif(PictureKind::Heif, ModuleCandidates);
    static const ModuleCodec jxl(PictureKind::JpegXl, ModuleCandidates);
    return kind == PictureKind::JpegXl ? jxl : heif;
}

std::unique_ptr<PictureCodec> PluginCodecFrom(PictureKind kind, QStringList candidates) {
    // The lambda holds its own copy of the list, so the codec does not depend on the caller's list
    // staying alive.
    return std::make_unique<ModuleCodec>(kind, [candidates] { return candidates; });
}
