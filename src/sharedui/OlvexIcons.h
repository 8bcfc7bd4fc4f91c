/*
 * Pairs a constexpr name table with two ways of using it. OlvexSymbol checks a name against the
 * table during compilation, while the functions in the OlvexIcons namespace accept any QString and
 * search the same table at run time. An OlvexSymbol converts implicitly to QString, so a checked
 * name can go straight to render() or paint(). Names that arrive as run-time strings skip the
 * check, and contains() tells whether the table has them.
 */
#pragma once

// The symbol registry: the symbol names the application uses ("play.fill", "gearshape")
// resolve to SVGs of the Tabler icon set (MIT, resources/icons) and draw tinted. Main thread.
//
// Write symbol names in code as OlvexSymbol("name"): an unknown name fails the build.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <string_view>

class QPainter;

namespace olvex {

// One row of the table. The views own nothing; in kSymbolFiles they point at string literals,
// which live as long as the program, so rows can be copied freely.
struct OlvexSymbolFile {
    std::string_view symbol; // the name used in code
    std::string_view file;   // the SVG's base name under :/icons/
};

// Searched from the top and the first match wins, so a repeated symbol name would hide the later
// row. Several symbols may share one file, as "film" and "list.and.film" both use "movie". Keep
// names in plain ASCII, because resourcePath() compares them with the Latin-1 bytes of the
// requested name. The compile-time check reads only the symbol column, so a wrong file name still
// builds and shows up when the icon is drawn.
inline constexpr OlvexSymbolFile kSymbolFiles[] = {
    {"music.note", "music"},
    {"music.note.list", "playlist"},
    {"music.note.house", "library"},
    {"music.mic", "microphone-2"},
    {"play.fill", "player-play-filled"},
    {"play.circle", "circle-play"},
    {"pause.fill", "player-pause-filled"},
    {"stop.fill", "player-stop-filled"},
    {"forward.fill", "player-track-next-filled"},
    {"backward.fill", "player-track-prev-filled"},
    {"forward.end.fill", "player-skip-forward-filled"},
    {"backward.end.fill", "player-skip-back-filled"},
    {"lock", "lock"},
    {"lock.fill", "lock-filled"},
    {"lock.shield", "shield-lock"},
    {"lock.shield.fill", "shield-lock-filled"},
    {"exclamationmark.shield", "shield-exclamation"},
    {"exclamationmark.triangle", "alert-triangle"},
    {"exclamationmark.triangle.fill", "alert-triangle-filled"},
    {"xmark", "x"},
    {"xmark.circle.fill", "circle-x-filled"},
    {"checkmark", "check"},
    {"checkmark.circle", "circle-check"},
    {"checkmark.circle.fill", "circle-check-filled"},
    {"checkmark.square.fill", "square-check-filled"},
    {"dot.radiowaves.left.and.right", "broadcast"},
    {"antenna.radiowaves.left.and.right", "antenna"},
    {"rectangle.inset.filled", "layout-sidebar-filled"},
    {"rectangle.on.rectangle", "copy"},
    {"list.bullet", "list"},
    {"list.bullet.rectangle", "list-details"},
    {"list.bullet.indent", "indent-increase"},
    {"list.and.film", "movie"},
    {"film", "movie"},
    {"film.stack", "stack-2"},
    {"folder", "folder"},
    {"folder.fill", "folder-filled"},
    {"folder.badge.plus", "folder-plus"},
    {"chevron.right", "chevron-right"},
    {"chevron.up", "chevron-up"},
    {"chevron.down", "chevron-down"},
    {"bookmark.fill", "bookmark-filled"},
    {"waveform", "wave-sine"},
    {"waveform.badge.magnifyingglass", "zoom-scan"},
    {"star.fill", "star-filled"},
    {"square.stack.3d.down.right", "stack-3"},
    {"square.grid.2x2", "layout-grid"},
    {"speaker.fill", "volume-3"},
    {"speaker.wave.2", "volume-2"},
    {"speaker.wave.2.fill", "volume-2"},
    {"speaker.wave.3.fill", "volume"},
    {"speaker.slash.fill", "volume-off"},
    {"slider.vertical.3", "adjustments"},
    {"slider.horizontal.3", "adjustments-horizontal"},
    {"rotate.right", "rotate-clockwise"},
    {"repeat", "repeat"},
    {"repeat.1", "repeat-once"},
    {"shuffle", "arrows-shuffle"},
    {"arrow.triangle.2.circlepath", "refresh"},
    {"arrow.down.circle", "circle-arrow-down"},
    {"arrow.up.left.and.arrow.down.right", "arrows-maximize"},
    {"square.and.arrow.down", "download"},
    {"square.and.arrow.down.on.square", "file-download"},
    {"timeline.selection", "timeline"},
    {"pin.fill", "pin-filled"},
    {"person.circle", "user-circle"},
    {"moon.zzz", "zzz"},
    {"moon.zzz.fill", "moon-filled"},
    {"plus", "plus"},
    {"minus", "minus"},
    {"plus.magnifyingglass", "zoom-in"},
    {"minus.magnifyingglass", "zoom-out"},
    {"magnifyingglass", "search"},
    {"eye.slash", "eye-off"},
    {"doc", "file"},
    {"doc.text", "file-text"},
    {"doc.text.fill", "file-text-filled"},
    {"doc.on.doc", "copy"},
    {"dial.low", "gauge"},
    {"clock", "clock"},
    {"clock.arrow.circlepath", "history"},
    {"circle.lefthalf.filled", "circle-half-2-filled"},
    {"building.columns", "building-bank"},
    {"point.3.filled.connected.trianglepath.dotted", "topology-star-3"},
    {"gearshape", "settings"},
    {"gearshape.fill", "settings-filled"},
    {"gearshape.2.fill", "settings-filled"},
    {"gearshape.arrow.triangle.2.circlepath", "settings-automation"},
    {"captions.bubble", "message-2"},
    {"trash", "trash"},
    {"photo", "photo"},
    {"info.circle", "info-circle"},
    {"questionmark", "question-mark"},
    {"tray.and.arrow.down", "drag-drop"},
    {"sparkles", "sparkles"},
    {"externaldrive", "device-floppy"},
    {"chart.bar", "chart-bar"},
    {"macwindow", "app-window"},
    {"star", "star"},
    {"opticaldisc", "disc"},
    {"guitars", "guitar-pick"},
    {"speedometer", "dashboard"},
    {"scissors", "scissors"},
    {"crop", "crop"},
    {"square", "square"},
    {"aspectratio", "picture-ratio"},
    {"pin", "pin"},
    {"1.circle", "circle-number-1"},
    {"wifi", "wifi"},
    {"hammer", "hammer"},
};

// Exact, case-sensitive linear search: "play.fill" is known and "Play.fill" is not. It must stay
// constexpr, because the consteval constructor below calls it.
constexpr bool isKnownSymbol(std::string_view name)
{
    for (const OlvexSymbolFile& entry : kSymbolFiles) {
        if (entry.symbol == name)
            return true;
    }
    return false;
}

// A symbol name checked against the registry at compile time.
class OlvexSymbol {
public:
    // Being consteval, this runs only in the compiler, so the argument has to be a constant such
    // as a string literal. A name read at run time cannot be wrapped and goes to the functions
    // below as a QString.
    consteval OlvexSymbol(const char* name)
        : m_name(name)
    {
        // Reaching the throw makes the call no constant expression, so the build stops at the
        // place that used the name. Nothing is ever thrown in the running program.
        if (!isKnownSymbol(name))
            throw "unknown symbol name: add it to kSymbolFiles and resources/icons";
    }
    // Lets a checked name be passed wherever a QString is taken. Each conversion builds a new
    // string.
    operator QString() const { return QString::fromLatin1(m_name); }
    const char* name() const { return m_name; }

private:
    // Not owned. A constant created at compile time can only point to static storage, so the
    // pointer stays valid for the whole run.
    const char* m_name;
};

namespace OlvexIcons {
// True when resourcePath() finds a row for the name. It consults the table alone and does not look
// for the SVG in the resources.
bool contains(const QString& symbol);
// ":/icons/<file>.svg", or empty for an unknown symbol.
QString resourcePath(const QString& symbol);
// In table order with one entry per row, so symbols that share a file are listed separately.
QStringList symbolNames();
// The symbol drawn in `tint`, fitted into `sizePx` logical pixels (aspect kept) at
// `devicePixelRatio`. An unknown symbol draws the question mark (and warns once).
QImage render(const QString& symbol, const QSizeF& sizePx, const QColor& tint, qreal devicePixelRatio = 1);
// Draws the symbol centred in `rect` at the painter's device pixel ratio.
void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint);
} // namespace OlvexIcons

} // namespace olvex
