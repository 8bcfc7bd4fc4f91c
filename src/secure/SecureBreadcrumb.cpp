#include "secure/SecureBreadcrumb.h"

#include "secure/SecureBrowser.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"
#include "sharedui/OlvexTokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace varnel {

SecureBreadcrumb::SecureBreadcrumb(QWidget* parent)
    : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(4);
    rebuild();
}

void SecureBreadcrumb::setRoots(QList<FolderNode> roots)
{
    m_roots = std::move(roots);
    rebuild();
}

void SecureBreadcrumb::setCurrentPath(std::optional<QString> path)
{
    m_currentPath = std::move(path);
    rebuild();
}

QStringList SecureBreadcrumb::titles() const
{
    QStringList titles;
    for (const QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        titles.append(button->text());
    return titles;
}

void SecureBreadcrumb::rebuild()
{
    while (QLayoutItem* item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<SecureCrumb> crumbs = secureCrumbs(m_roots, m_currentPath);
    const QColor secondary = olvex::OlvexTheme::textSecondary(this);
    for (qsizetype i = 0; i < crumbs.size(); ++i) {
        if (i > 0) {
            auto* chevron = new QLabel(this);
            chevron->setPixmap(QPixmap::fromImage(olvex::OlvexIcons::render(QStringLiteral("chevron.right"), QSizeF(10.5, 10.5), secondary,
                                                                devicePixelRatioF())));
            m_row->addWidget(chevron);
        }
        const bool last = i + 1 == crumbs.size();
        auto* button = new QPushButton(crumbs[i].title, this);
        button->setFlat(true);
        QFont font = button->font();
        font.setPointSizeF(11);
        font.setWeight(last ? QFont::DemiBold : QFont::Normal);
        button->setFont(font);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, last ? olvex::OlvexSemantic::gold.color(this) : secondary);
        button->setPalette(palette);
        connect(button, &QPushButton::clicked, this, [this, path = crumbs[i].path] {
            m_currentPath = path;
            emit pathChosen(path);
            QMetaObject::invokeMethod(this, &SecureBreadcrumb::rebuild, Qt::QueuedConnection);
        });
        m_row->addWidget(button);
    }
    m_row->addStretch(1);
}

} // namespace varnel
