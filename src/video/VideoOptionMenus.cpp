/*
 * Builds the option menus of the video controls, and their texts, from the session's present
 * state. Each fill function empties its menu and adds entries through a shared helper that sets
 * the check mark and ties the entry to one action. Nothing is kept between fills: the entries hold
 * a reference to the session, which must therefore outlive the menu's contents, and a change in
 * the session shows at the next fill.
 */
#include "video/VideoOptionMenus.h"

#include "sharedui/OlvexIcons.h"
#include "video/VideoControlsSession.h"

#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QPixmap>

#include <cmath>

namespace varnel::VideoOptionMenus {
namespace {

// Adds a checkable entry owned by the menu, so clearing the menu removes the entry and its
// connection together. The signal's checked flag is dropped: choosing an entry that is already
// checked still runs `act`.
QAction* addEntry(QMenu& menu, const QString& title, bool checked, std::function<void()> act)
{
    QAction* action = menu.addAction(title);
    action->setCheckable(true);
    action->setChecked(checked);
    QObject::connect(action, &QAction::triggered, &menu, [act = std::move(act)] { act(); });
    return action;
}

QIcon symbolIcon(const QString& symbol, const QColor& tint)
{
    return QIcon(QPixmap::fromImage(olvex::OlvexIcons::render(symbol, QSizeF(16, 16), tint, 2)));
}

} // namespace

QString playModeTitle(VideoPlayMode mode)
{
    switch (mode) {
    case VideoPlayMode::Single: return QStringLiteral("Play once");
    case VideoPlayMode::Continuous: return QStringLiteral("Play the folder");
    case VideoPlayMode::Shuffle: return QStringLiteral("Shuffle the folder");
    }
    // Reached only by a value outside the enum; without a default case the compiler can point out
    // a mode that was added but not handled.
    return {};
}

QString playModeSymbol(VideoPlayMode mode)
{
    switch (mode) {
    case VideoPlayMode::Single: return olvex::OlvexSymbol("1.circle");
    case VideoPlayMode::Continuous: return olvex::OlvexSymbol("list.bullet");
    case VideoPlayMode::Shuffle: return olvex::OlvexSymbol("shuffle");
    }
    return {};
}

QString playModeSentence(VideoPlayMode mode)
{
    switch (mode) {
    case VideoPlayMode::Single: return QStringLiteral("When this file ends, stop");
    case VideoPlayMode::Continuous: return QStringLiteral("When this file ends, play the next one in the folder");
    case VideoPlayMode::Shuffle: return QStringLiteral("Play the rest of the folder in a random order");
    }
    return {};
}

QString folderHelp(const VideoControlsSession& session)
{
    return QStringLiteral("This folder \u2014 ") + session.queuePositionText().value_or(QStringLiteral("queue"))
        + QStringLiteral(" \u00B7 ") + playModeSentence(session.playMode());
}

QString volumeText(double volume)
{
    // x × 100 lands just below the whole number for many decimals (0.57 × 100 = 56.999…).
    const double percent = std::trunc(volume * 100 + (volume >= 0 ? 1e-9 : -1e-9));
    QString text = QString::number(static_cast<long long>(percent)) + u'%';
    // The slack keeps rounding noise around full volume from reading as a boost: 1.0005 gives
    // "100%", while 1.005 gives "100% boosted" and 1.5 gives "150% boosted".
    if (volume > 1.001)
        text += QStringLiteral(" boosted");
    return text;
}

void fillFolderMenu(QMenu& menu, VideoControlsSession& session)
{
    menu.clear();
    menu.addSection(QStringLiteral("When a file ends"));
    // The icons are drawn in the text colour the menu has now, so a changed palette reaches them
    // at the next fill.
    const QColor tint = menu.palette().color(QPalette::WindowText);
    for (VideoPlayMode mode : kPlayModes) {
        QAction* action = addEntry(menu, playModeTitle(mode), session.playMode() == mode,
                                   [&session, mode] { session.setPlayMode(mode); });
        action->setIcon(symbolIcon(playModeSymbol(mode), tint));
        action->setIconVisibleInMenu(true);
    }
    menu.addSeparator();
    const auto& queue = session.queue();
    for (qint64 index = 0; index < queue.count(); ++index) {
        const QString& path = queue.items[size_t(index)].id;
        // The check goes by position, not by path, so a file queued twice is marked once. The
        // entry also plays by position.
        QAction* action = addEntry(menu, QFileInfo(path).fileName(), queue.currentIndex == index,
                                   [&session, index] { session.playQueueItem(index); });
        // The title shows only the file name; the data keeps the full path, which tells apart
        // files of the same name.
        action->setData(path);
    }
}

void fillAspectMenu(QMenu& menu, VideoControlsSession& session)
{
    menu.clear();
    for (VideoAspectMode mode : kAspectModes)
        addEntry(menu, title(mode), session.aspectMode() == mode, [&session, mode] { session.setAspectMode(mode); });
    menu.addSeparator();
    // A plain entry without a check mark, since it acts once and isn't a lasting mode.
    QAction* original = menu.addAction(QStringLiteral("Original Size"));
    original->setEnabled(session.naturalSize().has_value());
    QObject::connect(original, &QAction::triggered, &menu, [&session] { session.fitWindowToVideo(); });
}

void fillSubtitlesMenu(QMenu& menu, VideoControlsSession& session, const std::function<void()>& search)
{
    menu.clear();
    QAction* find = menu.addAction(QStringLiteral("Search OpenSubtitles\u2026"));
    find->setEnabled(bool(search));
    // The function is copied into the connection, so the caller's own may go away before the entry
    // is chosen. Calling an empty std::function would throw, hence the second test.
    QObject::connect(find, &QAction::triggered, &menu, [search] {
        if (search)
            search();
    });
    menu.addSeparator();
    const QStringList& files = session.subtitleFiles();
    if (files.isEmpty()) {
        // With no files there is nothing to switch off, so the menu ends with the note and has no
        // "Off".
        menu.addAction(QStringLiteral("No .srt files next to this video"))->setEnabled(false);
        return;
    }
    const auto selected = session.selectedSubtitle();
    // Either "Off" or a file is checked, as an empty selection equals no file. A selected subtitle
    // missing from the list leaves everything unchecked.
    addEntry(menu, QStringLiteral("Off"), !selected.has_value(), [&session] { session.selectSubtitle(std::nullopt); });
    menu.addSeparator();
    for (const QString& file : files) {
        // The lambda takes its own copy of the path, so the entry doesn't depend on the session's
        // list staying as it is.
        QAction* action = addEntry(menu, QFileInfo(file).fileName(), selected == file,
                                   [&session, file] { session.selectSubtitle(file); });
        action->setData(file);
    }
}

void fillTransparencyMenu(QMenu& menu, VideoControlsSession& session)
{
    menu.clear();
    // Only an exact match is checked: at 90 no entry is.
    for (int level : kTransparencyLevels)
        addEntry(menu, QString::number(level) + u'%', session.alphaPercent() == level,
                 [&session, level] { session.setAlphaPercent(level); });
}

} // namespace varnel::VideoOptionMenus
