#pragma once

// A page's header: an optional accent symbol and the title (20 px semibold) over a
// one-line subtitle that wraps rather than truncates, with the caller's controls at the
// trailing end. Texts are plain. Main thread.

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace olvex {

class OlvexPageHeader : public QWidget {
public:
    OlvexPageHeader(const QString& title, const QString& subtitle, const QString& systemImage = {},
                    QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    // An empty name shows no symbol.
    void setSystemImage(const QString& systemImage);
    // Add trailing controls here.
    QHBoxLayout* trailingLayout() const { return m_trailing; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* symbolLabel() const { return m_symbol; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshSymbol();

    QString m_systemImage;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_subtitle;
    QHBoxLayout* m_trailing;
};

} // namespace olvex
