/*
 * Drives file dialogs from inside their own modal loop and afterwards checks that they left no
 * record of a folder. A test calls whenFileDialogShows() before the code that opens the dialog,
 * since that code then blocks; pressAccept() is meant for use within the drive.
 * expectNoTraceOfPlace() comes last, once the dialog is closed.
 */
#include "support/FileDialogTraces.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace varnel::test {

void whenFileDialogShows(std::function<void(QFileDialog&)> drive)
{
    auto* poll = new QTimer;
    // A zero interval fires on each turn of the event loop, including the loop the dialog runs.
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, drive] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the drive, which may process events itself and would otherwise be entered
        // again. deleteLater() keeps the timer, and with it this running lambda, alive until the
        // call returns.
        poll->stop();
        poll->deleteLater();
        drive(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}

void pressAccept(QFileDialog& dialog)
{
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QAbstractButton* accept = nullptr;
    for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            accept = button;
    ASSERT_NE(accept, nullptr);
    ASSERT_TRUE(accept->isEnabled());
    QTest::mouseClick(accept, Qt::LeftButton);
}

void expectNoTraceOfPlace(const QString& privatePlace)
{
    // A dialog closed with deleteLater() saves its state when it is deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        QFileDialog later(nullptr, QStringLiteral("Later"));
        later.setOption(QFileDialog::DontUseNativeDialog);
        EXPECT_FALSE(later.directory().absolutePath().startsWith(privatePlace))
            << "the next dialog opens in " << later.directory().absolutePath().toStdString();
    }
    const QByteArray name = QFileInfo(privatePlace).fileName().toUtf8();
    // An empty name, as from a path ending in a slash, would be found in every file.
    ASSERT_FALSE(name.isEmpty());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDirIterator files(config, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        // Tests running beside this one save their settings too, through temporary files
        // that are renamed into place.
        if (!file.open(QIODevice::ReadOnly) && !file.exists())
            continue;
        ASSERT_TRUE(file.isOpen()) << file.fileName().toStdString();
        EXPECT_FALSE(file.readAll().contains(name)) << file.fileName().toStdString() << " names the place";
        ++read;
    }
    // With no file read, the loop above would have proved nothing.
    EXPECT_GT(read, 0) << "the dialogs keep their settings under " << config.toStdString();
}

} // namespace varnel::test
