// SHA-256 of a large file (how downloaded tool archives are verified) against the system's
// sha256sum on the same file.
#include "platform/Crypto.h"
#include "support/BenchLine.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace varnel;

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("archive.bin");
    {
        // The inner scope closes the file, so all its bytes are written out before either side
        // reads it.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        // One random block of 1 MiB written 256 times gives 256 MiB without the cost of making
        // that much random data.
        const QByteArray block = crypto::randomBytes(1 << 20);
        for (int i = 0; i < 256; ++i)
            out.write(block);
    }
    QString ours;
    // A failed digest becomes an empty string, which can't equal the tool's 64 hex digits.
    const double oursSeconds = bench::bestSeconds([&] { ours = crypto::sha256HexOfFile(path).value_or(QString()); });
    QString anchor;
    const double anchorSeconds = bench::bestSeconds([&] {
        QProcess tool;
        tool.start("sha256sum", {path});
        tool.waitForFinished(-1);
        // sha256sum prints the digest first and the file name after it.
        anchor = QString::fromLatin1(tool.readAllStandardOutput().left(64));
    });
    if (ours != anchor) {
        std::fprintf(stderr, "digests differ: %s vs %s\n", qPrintable(ours), qPrintable(anchor));
        return 1;
    }
    const double megabytes = 256.0;
    // Time is turned into throughput, so here the larger number wins: 0.5 s would be 512 MiB/s.
    bench::report("file_sha256_256MiB", megabytes / oursSeconds, megabytes / anchorSeconds, "MiB/s", bench::Better::Higher);
    return 0;
}
