/*
 * Draws a row of clickable crumbs from the roots and the current path. Both setters and a click
 * lead to rebuild(), which shows the crumbs at once when the path's spelling is enough, and
 * otherwise has a pool thread work them out and posts the answer back to the application's thread.
 * show() then replaces the whole row.
 */
#include "secure/SecureBreadcrumb.h"

#include "platform/UnjoinedPool.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"
#include "sharedui/OlvexTokens.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>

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
    // Buttons come in the order show() created them; the chevrons between them are labels and so
    // are left out.
    for (const QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        titles.append(button->text());
    return titles;
}

void SecureBreadcrumb::rebuild()
{
    // Counted before the spelled case returns, so a job still resolving an earlier path is
    // outdated by that case too.
    const quint64 rebuild = ++m_rebuilds;
    if (const std::optional<QList<SecureCrumb>> spelled = spelledSecureCrumbs(m_roots, m_currentPath)) {
        show(*spelled);
        return;
    }
    show({{QStringLiteral("Secure"), std::nullopt}});
    // Resolving may wait on a disk that doesn't answer: on a pool nobody waits for.
    static unjoined_pool::Pool* const resolvers = unjoined_pool::make(QStringLiteral("secure-breadcrumb"), 4);
    // The job gets copies of the roots and path, as the members may change meanwhile. The widget
    // may be gone by the end, so the answer goes to the application object and the guarded pointer
    // is tested only there.
    resolvers->start([self = QPointer<SecureBreadcrumb>(this), rebuild, roots = m_roots, path = m_currentPath] {
        QList<SecureCrumb> crumbs = secureCrumbs(roots, path);
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [self, rebuild, crumbs = std::move(crumbs)] {
                if (self && self->m_rebuilds == rebuild)
                    self->show(crumbs);
            }, Qt::QueuedConnection);
        }
    });
}

void SecureBreadcrumb::show(const QList<SecureCrumb>& crumbs)
{
    // takeAt gives up the layout item but leaves its widget a child of this one, so both are
    // deleted. The trailing stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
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
            // Queued because show() deletes the buttons, this one among them, while its click is
            // still being delivered.
            QMetaObject::invokeMethod(this, &SecureBreadcrumb::rebuild, Qt::QueuedConnection);
        });
        m_row->addWidget(button);
    }
    m_row->addStretch(1);
}

} // namespace varnel
