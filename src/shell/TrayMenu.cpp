/*
 * Turns the player's state into a tray menu in three steps. TrayMenuFacts::of() takes a snapshot
 * of the hub, build() turns that into a plain list of entries, and fill() makes real menu actions
 * from the list. Only the last step touches widgets, so the choice and order of items can be
 * checked without a menu. A chosen item comes back to the caller as a TrayAction.
 */
#include "shell/TrayMenu.h"

#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace varnel {

using Source = NowPlayingHubCore::Source;

TrayMenuFacts TrayMenuFacts::of(const NowPlayingHubCore& core, bool secureActive)
{
    // Everything but the source kind and Secure Mode is read from the one active source, so title
    // and abilities belong together.
    const TransportSource& active = core.active();
    TrayMenuFacts facts;
    facts.source = core.source();
    facts.title = active.title();
    facts.subtitle = active.subtitle();
    facts.isPlaying = active.isPlaying();
    facts.canNext = active.canNext();
    facts.canPrevious = active.canPrevious();
    facts.secureActive = secureActive;
    return facts;
}

namespace TrayMenu {

QString nowPlayingLine(const TrayMenuFacts& facts)
{
    // A radio source with title "Song" and subtitle "Artist" gives "Song — Artist · Radio";
    // without the subtitle it gives "Song — Radio".
    QStringList parts;
    if (facts.subtitle && !facts.subtitle->isEmpty())
        parts << *facts.subtitle;
    if (facts.source == Source::Radio)
        parts << QStringLiteral("Radio");
    else if (facts.source == Source::Video)
        parts << QStringLiteral("Video");
    const QString joined = parts.join(QStringLiteral(" · "));
    const QString title = facts.title.value_or(QString());
    return joined.isEmpty() ? title : title + QStringLiteral(" — ") + joined;
}

std::vector<TrayMenuEntry> build(const TrayMenuFacts& facts)
{
    std::vector<TrayMenuEntry> entries;
    auto item = [&](const QString& title, const QString& symbol, TrayAction action) {
        entries.push_back(TrayMenuEntry{false, title, symbol, action});
        // The pointer is good only until the next entry is added, since push_back may move the
        // vector's storage. Callers must finish with it before calling item() or separator()
        // again.
        return &entries.back();
    };
    auto separator = [&] { entries.push_back(TrayMenuEntry{true}); };

    // Tests for an absent title, not an empty one: an empty title still counts as something
    // playing and gets the controls.
    if (!facts.title) {
        item(QStringLiteral("Nothing playing"), {}, TrayAction::None)->enabled = false;
    } else {
        item(nowPlayingLine(facts), {}, TrayAction::None)->enabled = false;
        separator();
        if (facts.isPlaying)
            item(QStringLiteral("Pause"), olvex::OlvexSymbol("pause.fill"), TrayAction::TogglePlayPause);
        else
            item(QStringLiteral("Play"), olvex::OlvexSymbol("play.fill"), TrayAction::TogglePlayPause);
        if (facts.canNext)
            item(QStringLiteral("Next"), olvex::OlvexSymbol("forward.fill"), TrayAction::Next);
        if (facts.canPrevious)
            item(QStringLiteral("Previous"), olvex::OlvexSymbol("backward.fill"), TrayAction::Previous);
        if (facts.source == Source::Local)
            item(QStringLiteral("Bookmark This Moment"), olvex::OlvexSymbol("bookmark.fill"), TrayAction::Bookmark);
    }
    separator();
    TrayMenuEntry* secure = item(QStringLiteral("Secure Mode"), facts.secureActive ? olvex::OlvexSymbol("lock.fill") : olvex::OlvexSymbol("lock"),
                                 TrayAction::ToggleSecureMode);
    // Set before the next item is added, while the pointer is still valid.
    secure->checkable = true;
    secure->checked = facts.secureActive;
    item(QString::fromLatin1(kOpenTitle), olvex::OlvexSymbol("macwindow"), TrayAction::OpenApp);
    separator();
    item(QString::fromLatin1(kQuitTitle), {}, TrayAction::Quit);
    return entries;
}

void fill(QMenu& menu, const std::vector<TrayMenuEntry>& entries, const std::function<void(TrayAction)>& trigger)
{
    // Removes the earlier items first, so filling the same menu repeatedly does not pile up
    // duplicates.
    menu.clear();
    for (const TrayMenuEntry& entry : entries) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        // The now-playing line is outside text: an "&" in it is shown, not made a mnemonic.
        QAction* action = menu.addAction(QString(entry.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setEnabled(entry.enabled);
        action->setCheckable(entry.checkable);
        // Setting the check mark does not emit triggered, so filling the menu never runs the
        // Secure Mode action by itself.
        action->setChecked(entry.checked);
        // A symbol the icon set does not contain leaves the item with text only.
        if (!entry.symbol.isEmpty() && olvex::OlvexIcons::contains(entry.symbol)) {
            const QImage image = olvex::OlvexIcons::render(entry.symbol, QSizeF(16, 16), olvex::OlvexTheme::textPrimary(), 2);
            action->setIcon(QIcon(QPixmap::fromImage(image)));
        }
        if (entry.action != TrayAction::None) {
            const TrayAction kind = entry.action;
            // The handler keeps its own copies of trigger and kind, because it runs after fill()
            // has returned, when the caller's entries may be gone.
            QObject::connect(action, &QAction::triggered, &menu, [trigger, kind] { trigger(kind); });
        }
    }
}

} // namespace TrayMenu
} // namespace varnel
