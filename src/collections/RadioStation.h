#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace varnel {

// One internet radio stream the user keeps. `url` is the address as typed (trimmed, never
// QUrl's normalised text) and `id` is the same text: the station's identity for finding,
// de-duplicating, starring and removing it. Every station made here has an http or https
// address with a host. A plain value; the readers here are pure and need QtCore only.
struct RadioStation {
    QString id;
    QString name;
    QString url;
    bool isFavourite = false;

    friend bool operator==(const RadioStation&, const RadioStation&) = default;

    QUrl address() const { return QUrl(url, QUrl::StrictMode); }

    // The stream address in `text` after trimming spaces and tabs: an absolute URL (strict
    // parsing, no inner white space) whose scheme is http or https in any case and that has a
    // host; its text as trimmed. Nothing otherwise. The one check of typed addresses, list
    // entries and stored records.
    static std::optional<QString> streamURL(const QString& text);
    // A station named `name` (or the address's host when `name` is empty) for an address
    // streamURL accepted.
    static RadioStation make(const QString& address, const QString& name);

    // The stations of a station-list file's text without repeated ids, in list order: PLS
    // when any line is "[playlist]" or begins with "file1=" (any case), else M3U.
    static QList<RadioStation> parseList(const QString& text, const QString& fallbackName);
    // The two readers parseList chooses between, over lines already split and trimmed.
    static QList<RadioStation> parsePLS(const QStringList& lines, const QString& fallbackName);
    static QList<RadioStation> parseM3U(const QStringList& lines, const QString& fallbackName);
    // Drops later stations whose id repeats an earlier one.
    static QList<RadioStation> uniqued(const QList<RadioStation>& stations);
};

// The station list as JSON (stations.json and the private list): a compact array of
// {"id":…,"name":…,"url":…,"isFavourite":…} in list order, "/" written as "\/".
QByteArray encodeStations(const QList<RadioStation>& stations);
// Any layout and key order; unknown keys ignored. All four keys are required with their
// types and "url" must pass RadioStation::streamURL, or the whole list is unreadable
// (nullopt, *error set).
std::optional<QList<RadioStation>> decodeStations(const QByteArray& bytes, QString* error);

// The text of an imported list file: strict UTF-8, else Latin-1; a leading UTF-8 byte-order
// mark dropped.
QString decodeStationListText(const QByteArray& bytes);

} // namespace varnel
