// The build step that renders BakedSecrets.h from the consumer-key file.
//
//   varnel-bake-secrets <key file> <header>
//
// A missing key file renders the development build's absent key. The header is rewritten only
// when its text changes, so an unchanged key rebuilds nothing. The key is never printed.

#include "subtitles/BakedSecretsRenderer.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: varnel-bake-secrets <key file> <header>\n");
        return 2;
    }
    const QString keyPath = QString::fromLocal8Bit(argv[1]);
    const QString headerPath = QString::fromLocal8Bit(argv[2]);

    std::optional<QString> key;
    QFile keyFile(keyPath);
    if (keyFile.exists()) {
        if (!keyFile.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "varnel-bake-secrets: the key file can't be read\n");
            return 1;
        }
        QByteArray bytes = keyFile.readAll();
        // An editor's final line break is not part of the key.
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        key = QString::fromUtf8(bytes);
    }
    const QByteArray text = varnel::BakedSecretsRenderer::render(key).toUtf8();

    QFile existing(headerPath);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
        return 0;
    existing.close();
    QDir().mkpath(QFileInfo(headerPath).absolutePath());
    QSaveFile header(headerPath);
    if (!header.open(QIODevice::WriteOnly) || header.write(text) != text.size() || !header.commit()) {
        std::fprintf(stderr, "varnel-bake-secrets: %s can't be written\n", argv[2]);
        return 1;
    }
    return 0;
}
