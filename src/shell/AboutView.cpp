/*
 * Builds a column of labels, a badge and buttons once, in the constructor, and then fixes the
 * view's size from the finished layout. Label colours are taken from the theme at that moment,
 * while the badge asks for its accent at each paint. Clicks leave through the hooks passed in, and
 * each hook is tested before its call, so a host that leaves one empty gets a button that does
 * nothing.
 */
#include "shell/AboutView.h"

#include "shell/AppInfo.h"
#include "shell/WindowRegistry.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace varnel {
namespace {

using namespace olvex;

constexpr int kIconSize = 84;

// A maxWidth above 0 turns on wrapping and fixes the label at that width, which gives the wrapped
// text a definite line length and therefore a height that can be computed. With 0 the label isn't
// set to wrap and keeps its natural width.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, int maxWidth = 0)
{
    QLabel* label = plainLabel(text, font, color, parent);
    label->setAlignment(Qt::AlignHCenter);
    if (maxWidth > 0) {
        label->setWordWrap(true);
        label->setFixedWidth(maxWidth);
    }
    return label;
}

// The maker's badge: "Olvex" in heavy 11 px accent letters on an accent-tinted capsule.
class BrandBadge final : public QWidget {
public:
    explicit BrandBadge(QWidget* parent)
        : QWidget(parent)
    {
        m_font = olvexFont(11, QFont::Black);
        // Adds a pixel of spacing to each letter. The size hint measures with this same font, so
        // the capsule grows with it.
        m_font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(m_font);
        // Leaves 12 px at each side and 4 px above and below: text measuring 46 by 14 gives a
        // badge of 70 by 22.
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = OlvexTheme::accent(this);
        // Half a pixel comes off each side so that the 1 px outline isn't clipped. A badge 22 high
        // leaves 21, and the radius of 10.5 makes the ends full half circles.
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = capsule.height() / 2;
        QColor fill = accent;
        fill.setAlphaF(0.12f);
        QColor stroke = accent;
        stroke.setAlphaF(0.35f);
        painter.setPen(QPen(stroke, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(capsule, radius, radius);
        painter.setFont(m_font);
        // Replaces the translucent outline pen, which would otherwise draw the letters faint as
        // well.
        painter.setPen(accent);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static QString text() { return QStringLiteral("Olvex"); }
    QFont m_font;
};

} // namespace

AboutView::AboutView(ShellWindowHooks hooks, QWidget* parent)
    : OlvexBackdrop(parent)
    , m_hooks(std::move(hooks))
{
    const QColor secondary = OlvexTheme::textSecondary(this);
    const QFont callout = textStyleFont(OlvexTextStyle::callout);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(14);
    layout->setAlignment(Qt::AlignHCenter);

    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) {
        m_icon = new QLabel(this);
        // An icon may supply a smaller pixmap than requested, for instance 64 px when it has
        // nothing larger, so the result is scaled to fill the label. Ignoring the aspect ratio
        // stretches an icon that isn't square.
        m_icon->setPixmap(appIcon.pixmap(QSize(kIconSize, kIconSize)).scaled(kIconSize, kIconSize, Qt::IgnoreAspectRatio,
                                                                            Qt::SmoothTransformation));
        m_icon->setFixedSize(kIconSize, kIconSize);
        layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    }

    // A nested layout keeps name, version and tagline 3 px apart as one group, against 14 px
    // between the other rows.
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    names->addWidget(textLabel(QString::fromLatin1(AppInfo::kDisplayName), olvexFont(22, QFont::Bold, OlvexFontDesign::rounded),
                               OlvexTheme::text(this), this),
                     0, Qt::AlignHCenter);
    m_version = textLabel(AppInfo::versionLine(), textStyleFont(OlvexTextStyle::caption), secondary, this);
    names->addWidget(m_version, 0, Qt::AlignHCenter);
    names->addWidget(textLabel(QString::fromUtf8(AppInfo::kTagline), callout, secondary, this), 0, Qt::AlignHCenter);
    layout->addLayout(names);

    layout->addWidget(textLabel(AppInfo::betaNotice(), callout, secondary, this, kTextWidth), 0, Qt::AlignHCenter);
    layout->addWidget(new BrandBadge(this), 0, Qt::AlignHCenter);
    layout->addWidget(textLabel(QString::fromUtf8(AppInfo::kCompanyLine), callout, OlvexTheme::textPrimary(this), this, kTextWidth),
                      0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Adds 2 px to the column's spacing, so the buttons sit 16 px below the company line.
    buttons->setContentsMargins(0, 2, 0, 0);
    m_website = new OlvexButton(QString::fromLatin1(AppInfo::kWebsiteDomain), OlvexButtonStyle::primary, this);
    m_support = new OlvexButton(QStringLiteral("Contact Support"), OlvexButtonStyle::secondary, this);
    m_legal = new OlvexButton(QStringLiteral("Legal"), OlvexButtonStyle::tertiary, this);
    m_legal->setToolTip(plainToolTip(QStringLiteral("Licence agreement, privacy policy and third-party notices")));
    buttons->addWidget(m_website);
    buttons->addWidget(m_support);
    buttons->addWidget(m_legal);
    layout->addLayout(buttons);
    // Works only after addLayout(), since the alignment is set on an item the column already
    // holds.
    layout->setAlignment(buttons, Qt::AlignHCenter);

    layout->addWidget(textLabel(QString::fromUtf8(AppInfo::kRightsNotice), textStyleFont(OlvexTextStyle::caption2), secondary, this),
                      0, Qt::AlignHCenter);

    // Passing this view as the context ends the connection with it, so the lambda can't run on a
    // destroyed view.
    connect(m_website, &QAbstractButton::clicked, this, [this] {
        if (m_hooks.openUrl)
            m_hooks.openUrl(AppInfo::websiteUrl());
    });
    connect(m_support, &QAbstractButton::clicked, this, [this] {
        // Without a valid support address the click does nothing, and the hook never receives an
        // unusable URL.
        const QUrl mail = AppInfo::supportMailUrl();
        if (mail.isValid() && m_hooks.openUrl)
            m_hooks.openUrl(mail);
    });
    connect(m_legal, &QAbstractButton::clicked, this, [this] {
        if (m_hooks.openWindow)
            m_hooks.openWindow(QString::fromLatin1(WindowRegistry::kLegal));
    });

    // Fixed width; the height follows the content and the window cannot be resized.
    setFixedWidth(kWidth);
    // Must come after every row has been added, because the wrapped labels' heights enter the
    // total. The layout's margins take 56 of the 420 px, leaving 364 for text columns 340 wide. A
    // later change of text or font would need this height computed again.
    setFixedHeight(layout->totalHeightForWidth(kWidth));
}

} // namespace varnel
