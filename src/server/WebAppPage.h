#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnel {

// The phone web app: the page frame and style sheet it shares with the pairing page, the page
// itself (folders, carry-on list, player, lock-screen controls, position reports), the
// home-screen manifest and icon. All fixed texts; the page builds its DOM with textContent
// only, so no name from the library is ever read as mark-up.
namespace WebAppPage {

inline constexpr const char* kDisplayName = "Olvex Varnel Media Player";

// The frame around `body`: head elements, title, the style sheet, then `body` and, when
// given, `script` in a script element.
QByteArray frame(const QByteArray& body, const QByteArray& script = {});
// The Content-Security-Policy of a page made by frame() with `script`: the style sheet and
// the script by their SHA-256, same origin for images, media, fetches and the manifest.
QString contentSecurityPolicy(const QByteArray& script = {});

QByteArray html();
QByteArray script();
QByteArray manifest();

// The application's icon drawn into a square of `size` pixels as PNG, made once per size;
// none when it can't be drawn. Any thread.
std::optional<QByteArray> iconPNG(int size);

} // namespace WebAppPage

} // namespace varnel
