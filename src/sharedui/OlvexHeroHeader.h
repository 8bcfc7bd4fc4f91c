#pragma once

// The cinema look's hero header, always 250 px tall: artwork filling the header and fading
// in from the left and out over the lower half, a big serif title (two lines at most) and
// an optional subtitle at the bottom-left, the caller's widgets at the bottom-right. Main
// thread.

#include <QImage>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace olvex {

class OlvexHeroHeader : public QWidget {
public:
    static constexpr int kHeight = 250;

    OlvexHeroHeader(const QString& title, const std::optional<QString>& subtitle, const QImage& art = {},
                    QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setSubtitle(const std::optional<QString>& subtitle);
    // Scaled to fill the header (aspect kept, centred) and clipped to it.
    void setArt(const QImage& art);
    // Add trailing widgets here.
    QHBoxLayout* trailingLayout() const { return m_trailing; }

    // The title and subtitle lines as drawn at the current width.
    QStringList titleLines() const;
    QStringList subtitleLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double textWidth() const;

    QString m_title;
    std::optional<QString> m_subtitle;
    QImage m_art;
    QWidget* m_trailingBox;
    QHBoxLayout* m_trailing;
};

} // namespace olvex
